#pragma once
// The server's workers: a fixed number of threads and a bounded queue of
// connections waiting for one. When the queue is full, the listening thread
// waits for room, so that further connections wait in the system's listen
// backlog (and are refused once it is full) instead of in our memory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

class TBoundedPool : public httplib::TaskQueue {
 public:
  TBoundedPool(std::size_t workers, std::size_t pending);
  ~TBoundedPool() override;
  TBoundedPool(const TBoundedPool&) = delete;
  TBoundedPool& operator=(const TBoundedPool&) = delete;

  /// The listening thread: hands a connection to a worker.
  void enqueue(std::function<void()> job) override;
  /// Runs what is queued, then joins the workers.
  void shutdown() override;

 private:
  void Work();

  const std::size_t FPending;
  /// Guards FJobs and FShutdown.
  std::mutex FLock;
  std::condition_variable FJobReady;
  std::condition_variable FRoom;
  std::deque<std::function<void()>> FJobs;
  bool FShutdown = false;
  std::vector<std::thread> FWorkers;
};
