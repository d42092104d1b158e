/*
 * Runs queued jobs on a fixed set of threads and holds enqueue back while FPending jobs are
 * waiting. Workers sleep on FJobReady, callers short of room on FRoom; both conditions are judged
 * under FLock.
 */
#include "serve/bounded_pool.h"

#include <pthread.h>

TBoundedPool::TBoundedPool(std::size_t workers, std::size_t pending) : FPending(pending) {
  for (std::size_t i = 0; i < workers; ++i) FWorkers.emplace_back([this] { Work(); });
}

TBoundedPool::~TBoundedPool() { shutdown(); }

void TBoundedPool::enqueue(std::function<void()> job) {
  {
    std::unique_lock lock(FLock);
    FRoom.wait(lock, [this] { return FJobs.size() < FPending || FShutdown; });
    FJobs.push_back(std::move(job));
  }
  FJobReady.notify_one();
}

void TBoundedPool::shutdown() {
  {
    const std::lock_guard lock(FLock);
    if (FShutdown && FWorkers.empty()) return;
    FShutdown = true;
  }
  FJobReady.notify_all();
  FRoom.notify_all();
  // Joined with FLock released, since a worker needs that lock to take the remaining jobs and to
  // leave.
  for (std::thread& worker : FWorkers) worker.join();
  FWorkers.clear();
}

void TBoundedPool::Work() {
  pthread_setname_np(pthread_self(), "serve worker");  // as top -H and the benchmark show it
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(FLock);
      FJobReady.wait(lock, [this] { return !FJobs.empty() || FShutdown; });
      // Past the wait, an empty queue can only mean shutdown; jobs still queued are run first.
      if (FJobs.empty()) return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    FRoom.notify_one();
    // Each job serves one connection and closes its socket; httplib catches
    // what its handlers throw.
    job();
  }
}
