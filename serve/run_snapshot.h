#pragma once
// What the served pages, the stream and the scrapes see of a run: a copy
// that the front end's main thread refreshes (TRunPublisher) and the
// server's threads read. The envelope itself never leaves the main thread;
// only the columns of the spans that open pages watch are copied here.
//
// Each Update makes a new state that nobody changes afterwards; the lock
// guards only the pointer to the latest. So the main thread never waits for
// a server thread longer than a pointer's copy, whatever the server copies
// or writes out of that state, and the old state is freed by whoever lets
// go of it last.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// The run's figures at one moment; texts in UTF-8.
struct TRunFigures {
  bool Acquiring = false;
  /// Records delivered since the run's Start.
  std::uint64_t Records = 0;
  /// Records per second over about the last second.
  double Rate = 0.0;
  /// Device time from the first record to the latest, in seconds.
  double DeviceSeconds = 0.0;
  std::string LogFile;
  std::uint64_t LogBytes = 0;
  std::uint64_t QueuedBytes = 0;
  /// Runs that ended on the device's overrun, since the program started.
  std::uint64_t Overruns = 0;
  double Volts[2] = {0.0, 0.0};
  /// Each channel's input range in volts: lowest, highest.
  double RangeVolts[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
};

/// One envelope column in volts; Index is its start in columns of its level.
struct TVoltColumn {
  std::uint64_t Index;
  float Min0, Max0, Min1, Max1;
};

/// The columns of the last span of device time at one level.
struct TSpanView {
  int Level = 0;
  /// Column index of the envelope's first record at this level.
  std::uint64_t FirstIndex = 0;
  /// Changes whenever the envelope started again (a new Start).
  std::uint64_t Generation = 0;
  std::vector<TVoltColumn> Columns;
};

/// A status line with its number in the run of the program.
struct TNumberedLine {
  std::uint64_t Number;
  std::string Text;
};

/// Safe to use from any thread; Update from one thread at a time.
class TRunSnapshot {
 public:
  /// Status lines kept for pages that open later and for /status.json.
  static constexpr std::size_t KeptLines = 100;
  /// The spans (ms) a page may watch, as the live chart's: 10 ms to 10 min.
  static constexpr std::array<int, 16> Spans = {10,    20,     50,     100,    200,    500,     1'000,   2'000,
                                                5'000, 10'000, 20'000, 30'000, 60'000, 120'000, 300'000, 600'000};
  static bool IsSpan(int spanMs);

  TRunSnapshot();

  /// The main thread: replaces the figures and the views, adds the lines.
  void Update(const TRunFigures& figures, std::map<int, TSpanView> views, std::vector<std::string> newLines);
  /// As Update, but never waits, not even for a pointer's copy: while a
  /// server thread holds the lock, the figures and views are dropped (the
  /// next update brings newer ones), the lines kept for the next update,
  /// and it returns false.
  bool TryUpdate(const TRunFigures& figures, std::map<int, TSpanView> views, std::vector<std::string> newLines);
  /// Spans (ms) that some stream watches now. Takes no lock.
  std::vector<int> WatchedSpans() const;

  /// A stream: count it as watching spanMs (one of Spans) until Unwatch.
  void Watch(int spanMs);
  void Unwatch(int spanMs);

  /// A copy of what a stream or a scrape sends.
  struct TCopy {
    std::uint64_t Version = 0;
    TRunFigures Figures;
    std::vector<TNumberedLine> Lines;
    /// The watched span's view, when it has one yet.
    bool HasView = false;
    TSpanView View;
  };
  /// Lines numbered after `afterLine`; the span's columns from index
  /// `fromColumn` on (all of them when the view's generation is not
  /// `generation`). Copied outside the lock.
  TCopy Copy(std::uint64_t afterLine, int spanMs = 0, std::uint64_t generation = 0, std::uint64_t fromColumn = 0) const;
  /// Waits until a version after `version` or Close() or the timeout.
  /// Returns false once closed.
  bool WaitForUpdate(std::uint64_t version, std::chrono::milliseconds timeout) const;
  /// Ends every wait: the server is going.
  void Close();
  bool Closed() const;

 private:
  using TLines = std::deque<TNumberedLine>;
  /// One Update's state; never changed once made.
  struct TState {
    std::uint64_t Version = 0;
    TRunFigures Figures;
    /// Shared by the states until lines are added.
    std::shared_ptr<const TLines> Lines;
    std::map<int, TSpanView> Views;
  };
  std::shared_ptr<const TState> Latest() const;
  /// The state after the current one, its lines added to the kept ones.
  std::shared_ptr<const TState> NextState(const TRunFigures& figures, std::map<int, TSpanView> views,
                                          std::vector<std::string> newLines);
  static std::size_t SpanIndex(int spanMs);

  /// Guards FLatest and FClosed; held only to copy or swap the pointer.
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  std::shared_ptr<const TState> FLatest;
  bool FClosed = false;
  /// The updating thread's own: the next version and line number, and the
  /// kept lines the next state starts from.
  std::uint64_t FVersion = 0;
  std::uint64_t FNextLine = 1;
  std::shared_ptr<const TLines> FLines;
  /// Streams per span of Spans.
  std::array<std::atomic<int>, Spans.size()> FWatchers{};
};
