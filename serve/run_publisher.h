#pragma once
// Feeds a TRunSnapshot from the front end's main thread: the session's
// figures, the status lines as they come, and from the live envelope the
// columns of the spans that open pages watch. Main thread only; while the
// session acquires it never waits for a server thread (TryUpdate).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "serve/run_snapshot.h"

class TAcquisitionSession;
class TEnvelope;
struct TEnvelopeColumn;

class TRunPublisher {
 public:
  /// How often the front end should call Publish(): the pages' data rate.
  static constexpr std::chrono::milliseconds Interval{50};
  /// Columns per view: a page's plot is at most about this many pixels wide.
  static constexpr int ViewPixels = 1024;
  /// The status line that tells of the device's overrun.
  static constexpr const char* OverrunLine = "I/O error 7 occurred.";

  /// toUtf8 turns the session's texts (Windows-1252) into UTF-8.
  TRunPublisher(TRunSnapshot& snapshot, std::function<std::string(const std::string&)> toUtf8);

  /// A status line (Windows-1252), as it is added.
  void AddStatusLine(const std::string& line);
  /// Copies the figures, the new lines and the watched spans' columns of
  /// `envelope` (none: no columns) into the snapshot.
  void Publish(const TAcquisitionSession& session, const TEnvelope* envelope);

 private:
  TRunFigures Figures(const TAcquisitionSession& session, const TEnvelope* envelope);
  double Rate(std::uint64_t records);
  std::map<int, TSpanView> Views(const TAcquisitionSession& session, const TEnvelope& envelope);
  void NoteRestart(const TEnvelope& envelope);

  TRunSnapshot& FSnapshot;
  std::function<std::string(const std::string&)> FToUtf8;
  std::vector<std::string> FNewLines;
  std::uint64_t FOverruns = 0;
  /// Records seen at moments of about the last second, oldest first.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> FHistory;
  std::uint64_t FGeneration = 1;
  std::uint64_t FEnvelopeRecords = 0;
  std::uint64_t FEnvelopeFirstTick = 0;
  std::vector<TEnvelopeColumn> FColumns;
};
