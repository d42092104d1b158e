/*
 * A mutex-guarded count and a condition variable form the semaphore, and waiters register
 * themselves so that releases can skip needless notifications.
 */
#include "platform/os/sync.h"

void TSemaphore::Release(std::uint64_t count) {
  if (count == 0) return;
  bool wake;
  {
    std::lock_guard lock(FMutex);
    FCount += count;
    wake = FWaiters > 0;
  }
  // Only a sleeping waiter costs a wake-up; a busy consumer costs nothing.
  if (!wake) return;
  if (count == 1) {
    FAvailable.notify_one();
  } else {
    // Raising 0 to 2 with five sleepers wakes all five; two can pass, the others sleep again.
    FAvailable.notify_all();
  }
}

void TSemaphore::Wait() {
  std::unique_lock lock(FMutex);
  // Counted under the mutex before sleeping, so a later Release() sees this waiter.
  ++FWaiters;
  FAvailable.wait(lock, [this] { return FCount > 0; });
  --FWaiters;
  --FCount;
}

bool TSemaphore::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(FMutex);
  ++FWaiters;
  const bool available = FAvailable.wait_until(lock, deadline, [this] { return FCount > 0; });
  --FWaiters;
  if (available) --FCount;
  return available;
}

bool TSemaphore::TryWait() {
  std::lock_guard lock(FMutex);
  if (FCount == 0) return false;
  --FCount;
  return true;
}
