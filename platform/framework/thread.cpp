/*
 * Runs Execute() on a std::thread that first blocks until Resume() or Shutdown() sets its flag.
 * FMutex and FChanged carry both that start signal and the finish signal, while termination is
 * only an atomic request that Execute() may poll.
 */
#include "platform/framework/thread.h"

#include <system_error>

#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"

TThread::TThread(bool createSuspended) {
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    throw EThread(std::string("Thread creation error: ") + error.what());
  }
  if (!createSuspended) Resume();
}

TThread::~TThread() { Shutdown(); }

void TThread::Resume() {
  {
    std::lock_guard lock(FMutex);
    if (FResumed || FReleased) return;
    FResumed = true;
  }
  FChanged.notify_all();
}

void TThread::Terminate() { FTerminated.store(true, std::memory_order_release); }

void TThread::WaitFor() {
  {
    std::lock_guard lock(FMutex);
    if (!FResumed) throw EThread("Cannot wait for a thread that was never resumed");
  }
  if (IsMainThread()) {
    // Execute() may itself be waiting for a call to the main thread, so blocking here without
    // servicing such calls could deadlock.
    WaitOnMainThread([this] { return Finished(); });
  } else {
    WaitForFinish();
  }
}

bool TThread::Terminated() const { return FTerminated.load(std::memory_order_acquire); }

bool TThread::Finished() const { return FFinished.load(std::memory_order_acquire); }

bool TThread::Suspended() const {
  std::lock_guard lock(FMutex);
  return !FResumed && !FReleased;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(FMutex);
  return FFatal;
}

void TThread::Shutdown() {
  // Already joined by an earlier Shutdown(), as when a derived destructor called it before this
  // class's own.
  if (!FThread.joinable()) return;
  bool ran;
  {
    std::lock_guard lock(FMutex);
    ran = FResumed;
    FReleased = !ran;
  }
  if (!ran) {
    FChanged.notify_all();
  } else if (!Finished()) {
    Terminate();
    WaitFor();
  }
  // Finished() turns true before Run() returns, so the join is still needed.
  FThread.join();
}

void TThread::Run() {
  if (!WaitForStart()) return;
  std::exception_ptr fatal;
  try {
    Execute();
  } catch (...) {
    fatal = std::current_exception();
  }
  {
    // Set under the lock so that WaitForFinish() cannot miss the notification between its test and
    // its sleep.
    std::lock_guard lock(FMutex);
    FFatal = fatal;
    FFinished.store(true, std::memory_order_release);
  }
  FChanged.notify_all();
  // A main thread in WaitFor() does not wait on FChanged and needs its own wake-up.
  WakeMainThread();
}

/// Blocks the new thread until Resume() (true) or Shutdown() (false).
bool TThread::WaitForStart() {
  std::unique_lock lock(FMutex);
  FChanged.wait(lock, [this] { return FResumed || FReleased; });
  return FResumed;
}

void TThread::WaitForFinish() {
  std::unique_lock lock(FMutex);
  FChanged.wait(lock, [this] { return Finished(); });
}
