#include "platform/os/sync.h"

void TSemaphore::Release(std::uint64_t count) {
  if (count == 0) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    count_ += count;
    wake = waiters_ > 0;
  }
  // Only a sleeping waiter costs a wake-up; a busy consumer costs nothing.
  if (!wake) return;
  if (count == 1) {
    available_.notify_one();
  } else {
    available_.notify_all();
  }
}

void TSemaphore::Wait() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  available_.wait(lock, [this] { return count_ > 0; });
  --waiters_;
  --count_;
}

bool TSemaphore::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  ++waiters_;
  const bool available = available_.wait_until(lock, deadline, [this] { return count_ > 0; });
  --waiters_;
  if (available) --count_;
  return available;
}

bool TSemaphore::TryWait() {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}
