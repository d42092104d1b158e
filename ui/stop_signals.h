#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal or ssh session) close the
// main window, as its close button does, so that a running acquisition is
// stopped and its log file completed.

#include <atomic>
#include <thread>

#include "platform/framework/messages.h"

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads created later
/// inherit this. Call first thing in main(), before any thread exists, so
/// that only TStopSignals ever takes these signals: one that arrives while
/// none watches stays pending until a TStopSignals takes it.
void BlockStopSignals();

/// Watches SIGINT, SIGTERM and SIGHUP on a thread of its own while it exists. The
/// first one posts WM_CLOSE to `window`; a second one ends the process at
/// once with status 128 + the signal's number. Create and destroy it on the
/// main thread, while the window exists. Raises EWin32Error when the
/// signals cannot be watched.
class TStopSignals {
 public:
  explicit TStopSignals(HWND window);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  /// Whether a signal has been taken.
  bool Received() const { return received_.load(); }

 private:
  void Watch();

  HWND window_;
  int signalFd_ = -1;  // reads the blocked signals
  int stopFd_ = -1;    // an eventfd: destruction's wake-up
  std::atomic<bool> received_{false};
  std::thread watcher_;  // last: starts once the fields above exist
};
