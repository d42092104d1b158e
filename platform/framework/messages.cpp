/*
 * Holds posted messages in a locked first-in, first-out queue and rouses the main thread, wherever
 * its loop sleeps. Post() and Wake() signal the condition variable for WaitUntil() and also call
 * the registered waker. WaitUntil() takes nothing out; TryTake() does that and never blocks.
 */
#include "platform/framework/messages.h"

#include <atomic>

void TMessageQueue::Post(const TQueuedMessage& message) {
  // Copied under the lock but called after it, so a waker that uses the queue again cannot
  // deadlock.
  TWaker waker;
  void* context;
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(message);
    waker = FWaker;
    context = FWakerContext;
  }
  FChanged.notify_one();
  if (waker != nullptr) waker(context);
}

std::optional<TQueuedMessage> TMessageQueue::TryTake() {
  std::lock_guard lock(FMutex);
  if (FQueue.empty()) return std::nullopt;
  TQueuedMessage message = FQueue.front();
  FQueue.pop_front();
  return message;
}

bool TMessageQueue::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(FMutex);
  // FWoken keeps a Wake() that came before the wait from being lost.
  const auto ready = [this] { return !FQueue.empty() || FWoken; };
  // A wait until time_point::max() would overflow inside the library.
  if (deadline == Clock::time_point::max()) {
    FChanged.wait(lock, ready);
  } else {
    FChanged.wait_until(lock, deadline, ready);
  }
  // Cleared whatever ended the wait, so several earlier Wake() calls end one wait between them.
  FWoken = false;
  return !FQueue.empty();
}

void TMessageQueue::Wake() {
  TWaker waker;
  void* context;
  {
    std::lock_guard lock(FMutex);
    FWoken = true;
    waker = FWaker;
    context = FWakerContext;
  }
  FChanged.notify_one();
  if (waker != nullptr) waker(context);
}

void TMessageQueue::SetWaker(TWaker waker, void* context) {
  std::lock_guard lock(FMutex);
  FWaker = waker;
  FWakerContext = context;
}

std::size_t TMessageQueue::Size() const {
  std::lock_guard lock(FMutex);
  return FQueue.size();
}

void TMessageQueue::Clear() {
  std::lock_guard lock(FMutex);
  FQueue.clear();
  FWoken = false;
}

TMessageQueue& MessageQueue() {
  static TMessageQueue queue;
  return queue;
}

namespace {
std::atomic<HWND> mainWindow{nullptr};
}

HWND MainWindowHandle() { return mainWindow.load(std::memory_order_acquire); }

void SetMainWindowHandle(HWND window) { mainWindow.store(window, std::memory_order_release); }

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return false;
  MessageQueue().Post({window, {msg, wParam, lParam, 0}});
  return true;
}
