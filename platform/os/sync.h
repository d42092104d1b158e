#pragma once
// Synchronisation objects over the standard library. Creation either
// succeeds or raises (std::system_error); there is no null object.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

/// A counting semaphore whose count has no practical limit (64 bits), so
/// no number of releases is ever lost. Safe from any thread.
class TSemaphore {
 public:
  explicit TSemaphore(std::uint64_t initialCount = 0) : FCount(initialCount) {}
  TSemaphore(const TSemaphore&) = delete;
  TSemaphore& operator=(const TSemaphore&) = delete;

  /// Raises the count by `count` and wakes as many waiters.
  void Release(std::uint64_t count = 1);
  /// Blocks until the count is above zero, then lowers it by one.
  void Wait();
  /// Wait(), but gives up at `deadline`: false then, the count unchanged.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  /// Lowers the count by one if it is above zero; never blocks.
  bool TryWait();

 private:
  std::mutex FMutex;  // guards FCount and FWaiters
  std::condition_variable FAvailable;
  std::uint64_t FCount;
  std::uint64_t FWaiters = 0;
};

/// A mutex, not owned when created. Not recursive. Meets the standard's
/// Lockable requirements, so std::lock_guard and std::unique_lock take it.
class TMutex {
 public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  void lock() { FMutex.lock(); }
  bool try_lock() { return FMutex.try_lock(); }
  void unlock() { FMutex.unlock(); }

 private:
  std::mutex FMutex;
};
