#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal or ssh session) close the
// main window, as its close button does, so that a running acquisition is
// stopped and its log file completed.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/framework/messages.h"

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads created
/// later inherit this. Call first thing in main(), before any thread exists,
/// so that only TStopSignals ever takes these signals: one that arrives
/// while none watches stays pending until a TStopSignals takes it.
void BlockStopSignals();

/// Watches SIGINT, SIGTERM and SIGHUP on a thread of its own while it
/// exists. The first one posts WM_CLOSE to `window`; while the log writers
/// still have bytes to write a second or more later, standard error says
/// how many, once a second. Later SIGTERMs and SIGHUPs change nothing (a
/// `timeout` sends two at once). A SIGINT after the first signal (Ctrl-C
/// pressed again) abandons what the log writers still hold (see
/// AbandonLogWriters); one more ends the process at once with status 130.
/// Create and destroy it on the main thread, while the window exists.
/// Raises EWin32Error when the signals cannot be watched.
class TStopSignals {
 public:
  explicit TStopSignals(HWND window);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  /// Stops watching: later signals stay pending. Idempotent.
  void StopWatching();
  /// Whether a signal has been taken.
  bool Received() const { return FStage.load() != TStage::Acquiring; }
  /// Whether a SIGINT abandoned a log writer's bytes; final once
  /// StopWatching() has returned.
  bool Abandoned() const { return FAbandoned.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  enum class TStage { Acquiring, Stopping, Abandoned };

  void Watch();
  void Take(int signal);
  void ReportDrain();
  int PollTimeout() const;

  HWND FWindow;
  int FSignalFd = -1;  // reads the blocked signals
  int FStopFd = -1;    // an eventfd: destruction's wake-up
  std::atomic<TStage> FStage{TStage::Acquiring};
  std::atomic<bool> FAbandoned{false};
  Clock::time_point FNextReport;  // watcher's thread only
  std::thread FWatcher;           // last: starts once the fields above exist
};
