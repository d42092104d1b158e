#pragma once
// The progress of a headless run on standard error: on a terminal one line
// that updates in place, otherwise (--progress) one plain line now and then.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class TAcquisitionSession;

/// The figures of one progress line.
struct TProgressFigures {
  std::chrono::milliseconds Elapsed{0};
  std::uint64_t Records = 0;
  double RecordsPerSecond = 0;
  std::uint64_t BytesWritten = 0;
  std::uint64_t BytesQueued = 0;
};

/// "0:01:05  6,500,000 records  100,000 rec/s  250.3 MiB written  0 B queued" (UTF-8).
std::string ProgressText(const TProgressFigures& figures);

class TProgressLine {
 public:
  /// In place (a terminal): at most 4 times a second; plain: every 10 s.
  static constexpr auto kInPlaceInterval = std::chrono::milliseconds(250);
  static constexpr auto kPlainInterval = std::chrono::seconds(10);

  TProgressLine(const TAcquisitionSession& acquisition, bool inPlace);
  ~TProgressLine();
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  std::chrono::milliseconds Interval() const;
  /// Shows the figures now (main thread), while acquiring.
  void Update();
  /// Writes `line` (a whole line, UTF-8) to `fd` with the progress line
  /// cleared first; it comes back with the next update. Any thread.
  void Print(int fd, const std::string& line);

 private:
  void ClearLocked();

  const TAcquisitionSession& FAcquisition;
  const bool FInPlace;
  std::mutex FMutex;  // one writer of standard error at a time
  bool FShown = false;
  std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FLast = FStarted;
  std::uint64_t FLastRecords = 0;
};
