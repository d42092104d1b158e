#include "platform/framework/messages.h"

#include <atomic>

void TMessageQueue::Post(const TQueuedMessage& message) {
  TWaker waker;
  void* context;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(message);
    waker = waker_;
    context = wakerContext_;
  }
  changed_.notify_one();
  if (waker != nullptr) waker(context);
}

std::optional<TQueuedMessage> TMessageQueue::TryTake() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  TQueuedMessage message = queue_.front();
  queue_.pop_front();
  return message;
}

bool TMessageQueue::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return !queue_.empty() || woken_; };
  // A wait until time_point::max() would overflow inside the library.
  if (deadline == Clock::time_point::max()) {
    changed_.wait(lock, ready);
  } else {
    changed_.wait_until(lock, deadline, ready);
  }
  woken_ = false;
  return !queue_.empty();
}

void TMessageQueue::Wake() {
  TWaker waker;
  void* context;
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    waker = waker_;
    context = wakerContext_;
  }
  changed_.notify_one();
  if (waker != nullptr) waker(context);
}

void TMessageQueue::SetWaker(TWaker waker, void* context) {
  std::lock_guard lock(mutex_);
  waker_ = waker;
  wakerContext_ = context;
}

std::size_t TMessageQueue::Size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void TMessageQueue::Clear() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  woken_ = false;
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
