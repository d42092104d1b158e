#include "platform/framework/thread.h"

#include <system_error>

#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"

TThread::TThread(bool createSuspended) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    throw EThread(std::string("Thread creation error: ") + error.what());
  }
  if (!createSuspended) Resume();
}

TThread::~TThread() { Shutdown(); }

void TThread::Resume() {
  {
    std::lock_guard lock(mutex_);
    if (resumed_ || released_) return;
    resumed_ = true;
  }
  changed_.notify_all();
}

void TThread::Terminate() { terminated_.store(true, std::memory_order_release); }

void TThread::WaitFor() {
  {
    std::lock_guard lock(mutex_);
    if (!resumed_) throw EThread("Cannot wait for a thread that was never resumed");
  }
  if (IsMainThread()) {
    WaitOnMainThread([this] { return Finished(); });
  } else {
    WaitForFinish();
  }
}

bool TThread::Terminated() const { return terminated_.load(std::memory_order_acquire); }

bool TThread::Finished() const { return finished_.load(std::memory_order_acquire); }

bool TThread::Suspended() const {
  std::lock_guard lock(mutex_);
  return !resumed_ && !released_;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(mutex_);
  return fatal_;
}

void TThread::Shutdown() {
  if (!thread_.joinable()) return;
  bool ran;
  {
    std::lock_guard lock(mutex_);
    ran = resumed_;
    released_ = !ran;
  }
  if (!ran) {
    changed_.notify_all();
  } else if (!Finished()) {
    Terminate();
    WaitFor();
  }
  thread_.join();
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
    std::lock_guard lock(mutex_);
    fatal_ = fatal;
    finished_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  WakeMainThread();
}

/// Blocks the new thread until Resume() (true) or Shutdown() (false).
bool TThread::WaitForStart() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return resumed_ || released_; });
  return resumed_;
}

void TThread::WaitForFinish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return Finished(); });
}
