#pragma once
// The run record beside a recorded log, as the viewer reads it: the input
// ranges to scale the strips to, the wall clock of the device's time, the
// device and its rate, and whether the run ended. A log without a record
// (or with one that cannot be read) is shown as before.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The highest record version this reader takes.
inline constexpr std::uint64_t kReadableRunRecordVersion = 1;

struct TRecordedRange {
  std::string Caption;  // UTF-8
  double LowVolts = 0;
  double HighVolts = 0;
};

struct TRecordedRun {
  /// Device name as the device list showed it, and the library (UTF-8).
  std::string Device;
  std::string Library;
  std::optional<std::uint64_t> NominalRate;
  /// None where the record does not know a channel's range (an export of
  /// a log that had no record).
  std::array<std::optional<TRecordedRange>, 2> Ranges;
  /// The wall clock at Start as written ("2026-12-18T01:55:03.042+01:00"),
  /// and what it means: milliseconds since 1970 UTC, and the zone's offset
  /// in minutes. Empty where the record does not know it.
  std::string Start;
  std::int64_t StartUtcMilliseconds = 0;
  int OffsetMinutes = 0;
  /// The first record's microseconds: device time at Start. None for a run
  /// whose record has no end.
  std::optional<std::uint32_t> FirstTimestamp;
  bool Ended = false;
  /// How it ended, in the status log's words.
  std::vector<std::string> EndStatus;
};

/// The record of the log whose first file is `logName` (Windows-1252), read
/// from RunRecordName(logName): none when there is no such file; none with
/// `problem` set when it is no record this reader takes.
std::optional<TRecordedRun> ReadRunRecord(const std::string& logName, std::string& problem);
/// The same from a record's text.
std::optional<TRecordedRun> ParseRunRecord(const std::string& text, std::string& problem);

/// The wall clock, in the record's zone, at `deviceSeconds` of the chart's
/// time axis (the unwrapped microseconds / 10^6): "2026-12-18 01:55:03.042".
/// None without the first record's time.
std::optional<std::string> WallClockAt(const TRecordedRun& run, double deviceSeconds);
