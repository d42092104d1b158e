#pragma once
// The timestamped log file name, and the names of a split log's files.

#include <string>

#include "platform/os/time.h"

/// "Log YYYYMMDD_HHMMSS.csv" of the given local time: "Log %.4d%.2d%.2d_%.2d%.2d%.2d.csv"
/// with year, month, day, hour, minute and second (at least 4 and 2 digits).
std::string TimestampedLogFileName(const SYSTEMTIME& time);

/// The name of file `number` (2 or more) of a log split into several: the
/// first file's name with "-NNNN" (at least 4 digits) before its extension,
/// or at its end when it has none: "run.csv" -> "run-0002.csv".
std::string NumberedLogFileName(const std::string& name, int number);

/// The timestamped name of `time` for file `number` (1 for the first) that no
/// file has yet: the plain name when it is free, else the first free
/// NumberedLogFileName from `number` (at least 2) on. Two Starts within one
/// second, or two files of a split log, must not empty each other's files.
std::string FreeTimestampedLogFileName(const SYSTEMTIME& time, int number);

/// A file of another split log that a split log named `name` would seem to
/// continue: the lowest-numbered NumberedLogFileName(name, n), n >= 2, that
/// is a regular file in name's folder. Empty when there is none.
std::string ExistingSeriesFile(const std::string& name);
