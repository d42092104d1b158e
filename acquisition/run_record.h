#pragma once
// The run record: NAME.run.json beside the log NAME.csv, saying what the run
// was (when, which device at what rate, the ranges, the log's files) and,
// once it is over, how it ended. "ended" stays false until then, so a run
// killed on the way leaves a record that says so.
//
// This file builds the record's text; TRunRecordWriter writes it.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/range_codes.h"

/// The record's format; a reader refuses a higher one.
inline constexpr int kRunRecordVersion = 1;
/// The log's microsecond column is the device's 32-bit time field of 32
/// ticks per microsecond: it wraps to 0 here.
inline constexpr std::uint64_t kTimestampWrap = std::uint64_t{1} << 27;

/// The device as the run used it. Texts in Windows-1252.
struct TRunDevice {
  /// Its entry in the device list ("[0] Simulated DAQ(8180)"); empty when
  /// nothing is known.
  std::string Name;
  std::int32_t Index = -1;
  /// "simulator", "sigrok" or the library file.
  std::string Library;
  /// Of the sigrok library: the driver and its connection, where the
  /// settings name them; the library itself does not say.
  std::optional<std::string> Driver;
  std::optional<std::string> Connection;
  /// Records per second the device was set to; none when unknown.
  std::optional<std::uint64_t> NominalRate;
};

/// A file of the log's series: its name and, once known, its records.
struct TRunLogFile {
  /// Windows-1252, as opened; the record gives it without its folder,
  /// which is the record's.
  std::string Name;
  std::optional<std::uint64_t> Records;
};

/// How the log writer ended.
enum class TRunLogEnd { Complete, Failed, Abandoned };

struct TRunEnd {
  /// ISO 8601 with the zone offset.
  std::string WallClock;
  /// The last logged record's microseconds; none without records.
  std::optional<std::uint32_t> LastTimestamp;
  /// Records in the log's files.
  std::uint64_t Records = 0;
  /// How the run ended in the status log's words: "Stopped.", or its
  /// failure lines ("I/O error 7 occurred."). Windows-1252.
  std::vector<std::string> Status;
  TRunLogEnd Log = TRunLogEnd::Complete;
  /// The failed write's message and cause; the bytes an abandoned log lost.
  std::optional<std::string> LogFailure;
  std::optional<std::uint64_t> AbandonedBytes;
};

/// What an export of a span wrote its file from.
struct TRunExport {
  /// The run's files as given (Windows-1252).
  std::vector<std::string> Files;
  /// The span asked for in seconds of device time; none: from the run's
  /// first record, or to its last.
  std::optional<double> From, To;
  /// The number of the span's first record in the run, counted from 0.
  std::uint64_t FirstRecord = 0;
  /// The samples per second a sigrok session file places the records at.
  std::optional<std::uint64_t> Rate;
};

struct TRunRecord {
  std::string ProgramVersion;
  /// When the device was asked to start: ISO 8601 with the zone offset;
  /// empty (null in the text) where nobody knows it.
  std::string StartWallClock;
  /// The first logged record's microseconds, once known: device time at
  /// StartWallClock.
  std::optional<std::uint32_t> FirstTimestamp;
  TRunDevice Device;
  /// None (a channel's range members null) where nobody knows them: an
  /// export of a log that had no record.
  std::optional<std::array<RangeCode, 2>> Ranges;
  bool Utf8Log = false;
  std::vector<TRunLogFile> Files;
  std::optional<TRunEnd> End;
  /// For an exported span: what it was taken from. A run's own record has
  /// none (and no "export" member).
  std::optional<TRunExport> Export;
};

/// UTF-8 text as a JSON string, quotes and control characters escaped.
std::string JsonString(std::string_view text);

/// The record's JSON text (UTF-8), one member a line.
std::string RunRecordJson(const TRunRecord& record);

/// The record's file name for the log `logName` (a series' first file):
/// its name without the extension, then ".run.json"; "run.csv" ->
/// "run.run.json". Windows-1252 in and out.
std::string RunRecordName(const std::string& logName);

/// `time` in local time as ISO 8601 with milliseconds and the zone offset:
/// "2026-12-18T01:55:03.042+01:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point time);

/// The program's version, as --version gives it.
std::string ProgramVersion();
