#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal or ssh session) stop a
// running acquisition, as Stop does, so that its log file is completed: they
// close the main window, or end a headless run's loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread; threads created
/// later inherit this. Call first thing in main(), before any thread exists,
/// so that only TStopSignals ever takes these signals: one that arrives
/// while none watches stays pending until a TStopSignals takes it.
void BlockStopSignals();
/// For a run with no acquisition (--view, --plot): the signals end the
/// program as they would any other. Call before any thread exists.
void UnblockStopSignals();

/// Watches SIGINT, SIGTERM and SIGHUP on a thread of its own while it
/// exists. Until a window is attached, a stop signal ends the program as it
/// would with no watcher (whatever holds the program up, a device scan
/// that waits for ever among them). Then the first one tells the attached
/// stop; while the log writers
/// still have bytes to write a second or more later, standard error says
/// how many, once a second. Later SIGTERMs and SIGHUPs change nothing (a
/// `timeout` sends two at once). A SIGINT after the first signal (Ctrl-C
/// pressed again) abandons what the log writers still hold (see
/// AbandonLogWriters); one more ends the process at once with status 130.
/// Two SIGINTs from the same sender within kSamePress are one press:
/// `timeout -s INT` signals the program and its process group at once.
/// Create and destroy it on the main thread. Raises EWin32Error when the
/// signals cannot be watched.
class TStopSignals {
 public:
  static constexpr std::chrono::milliseconds kSamePress{50};

  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  /// From now on the first stop signal calls `stop`, on the watcher's
  /// thread; once Attach() returns, the one it replaced is not called again.
  /// An empty function detaches.
  void Attach(std::function<void()> stop);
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
  void Take(int signal, std::uint32_t sender);
  bool SamePress(int signal, std::uint32_t sender);
  void ReportDrain();
  int PollTimeout() const;

  std::mutex FStopLock;  // guards FStop
  std::function<void()> FStop;
  int FSignalFd = -1;  // reads the blocked signals
  int FStopFd = -1;    // an eventfd: destruction's wake-up
  std::atomic<TStage> FStage{TStage::Acquiring};
  std::atomic<bool> FAbandoned{false};
  Clock::time_point FNextReport;  // watcher's thread only
  // The last SIGINT taken: its sender's process ID and when; watcher's thread only.
  std::uint32_t FLastSender = 0;
  Clock::time_point FLastInterrupt;
  std::thread FWatcher;  // last: starts once the fields above exist
};
