/*
 * Lets other threads run a function on the main thread and wait for its result. SendToMainThread
 * queues a pointer to a call on its own stack, wakes the main thread and blocks until done is set;
 * the main thread drains the queue in ServiceMainThreadCalls or while it waits in
 * WaitOnMainThread. An exception from the call is carried back and rethrown in the sender.
 */
#include "platform/framework/main_thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/framework/messages.h"

namespace {

// Static initialisation runs on the thread that goes on to run main().
const std::thread::id mainThreadId = std::this_thread::get_id();

/// One sent call, owned by the sending thread, which waits for done.
struct TSentCall {
  std::function<void()> call;
  std::exception_ptr error;
  bool done = false;
};

struct TCallQueue {
  std::mutex mutex;  // guards calls and every TSentCall::done
  std::condition_variable changed;
  std::deque<TSentCall*> calls;
};

TCallQueue& Queue() {
  static TCallQueue queue;
  return queue;
}

/// Main thread only.
std::function<bool()>& WaitHelper() {
  static std::function<bool()> helper;
  return helper;
}

void Run(TSentCall& sent) {
  try {
    sent.call();
  } catch (...) {
    sent.error = std::current_exception();
  }
}

/// Runs the queued calls; `lock` holds the queue's mutex on entry and exit.
bool RunQueued(std::unique_lock<std::mutex>& lock) {
  TCallQueue& queue = Queue();
  bool ran = false;
  while (!queue.calls.empty()) {
    TSentCall* sent = queue.calls.front();
    queue.calls.pop_front();
    // Unlocked during the call, so other threads can queue more work and the call itself can use
    // this queue.
    lock.unlock();
    Run(*sent);
    lock.lock();
    // Once this is set and the mutex released, the sender may return and destroy the call, so sent
    // must not be touched afterwards.
    sent->done = true;
    ran = true;
  }
  if (ran) queue.changed.notify_all();
  return ran;
}

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == mainThreadId; }

void SendToMainThread(std::function<void()> call) {
  if (IsMainThread()) {
    // Queueing here would deadlock, as the main thread would wait for itself.
    call();
    return;
  }
  TSentCall sent;
  sent.call = std::move(call);
  TCallQueue& queue = Queue();
  {
    std::unique_lock lock(queue.mutex);
    queue.calls.push_back(&sent);
    queue.changed.notify_all();
  }
  MessageQueue().Wake();
  {
    std::unique_lock lock(queue.mutex);
    queue.changed.wait(lock, [&sent] { return sent.done; });
  }
  if (sent.error) std::rethrow_exception(sent.error);
}

bool ServiceMainThreadCalls() {
  if (!IsMainThread()) return false;
  std::unique_lock lock(Queue().mutex);
  return RunQueued(lock);
}

void WaitOnMainThread(const std::function<bool()>& done) {
  TCallQueue& queue = Queue();
  const std::function<bool()> helper = WaitHelper();
  std::unique_lock lock(queue.mutex);
  for (;;) {
    // Queued calls run before each check, so a thread that must finish first is not left blocked
    // in SendToMainThread.
    RunQueued(lock);
    // The condition runs with the queue's mutex held, so it must not send or service calls.
    if (done()) return;
    if (helper) {
      lock.unlock();
      const bool waited = helper();
      lock.lock();
      if (waited) continue;
    }
    queue.changed.wait(lock);
  }
}

void SetMainThreadWaitHelper(std::function<bool()> helper) { WaitHelper() = std::move(helper); }

void WakeMainThread() {
  // Passing through the mutex keeps the notification from falling between a waiter's check of its
  // condition and its sleep, provided the caller changed the state beforehand.
  TCallQueue& queue = Queue();
  { std::lock_guard lock(queue.mutex); }
  queue.changed.notify_all();
  MessageQueue().Wake();
}
