#pragma once
// What a written log file holds, read back from it for the run record: its
// records, and the timestamps of its first and last one. Names Windows-1252.

#include <cstdint>
#include <optional>
#include <string>

/// Whether `name` is a regular file (the log on standard output, a FIFO or
/// a device is none, and gets no run record).
bool IsRegularLogFile(const std::string& name);

/// The whole lines after the header's `headerLines`; none when the file
/// cannot be read.
std::optional<std::uint64_t> CountLogRecords(const std::string& name, std::uint64_t headerLines);

/// The microseconds of the first record after `headerSize` bytes, and of the
/// last whole line; none when the file holds no such line.
std::optional<std::uint32_t> FirstLogTimestamp(const std::string& name, std::uint64_t headerSize);
std::optional<std::uint32_t> LastLogTimestamp(const std::string& name);
