#pragma once
// TThread: a thread object in the framework's style, over std::thread.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

/// Contract: created (optionally suspended) and destroyed by its owner's
/// thread; Execute() runs on the new thread. The object is not freed when
/// its thread ends. A derived class whose Execute() uses its own members
/// must call Shutdown() first thing in its destructor, before those members go.
class TThread {
 public:
  explicit TThread(bool createSuspended);
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  /// Lets a suspended thread run. Once only.
  void Resume();
  /// Raises the stop request; Execute() decides whether to look at it.
  void Terminate();
  /// Blocks until Execute() has returned. On the main thread it keeps
  /// servicing calls that other threads send to the main thread.
  void WaitFor();
  bool Terminated() const;
  bool Finished() const;
  bool Suspended() const;

 protected:
  virtual void Execute() = 0;
  /// The framework's destruction: if the thread runs and has not finished,
  /// Terminate() and WaitFor(); then release the thread. A thread that never
  /// ran is released without running. Idempotent.
  void Shutdown();
};
