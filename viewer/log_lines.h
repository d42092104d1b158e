#pragma once
// The log file's lines as the viewer reads them: the header in either
// encoding, and data lines "µs,volts0,volts1" CR LF parsed by hand (the scan
// reads gigabytes of them). A log whose line ends became LF alone (through
// git, an editor or dos2unix) is read too.

#include <cstddef>
#include <cstdint>
#include <string_view>

/// One data line: the time field in µs (the device's field / 32) and the
/// volts of both channels.
struct TLogLine {
  std::uint32_t Microseconds;
  double Volts0, Volts1;
};

/// The µs column wraps from 2^27 - 1 back to 0.
constexpr std::uint32_t MicrosecondsWrap = std::uint32_t{1} << 27;

/// Whether `line` (without its line end) is the log's header, in
/// Windows-1252 or UTF-8; a UTF-8 byte order mark before it (as Windows
/// tools write one) is allowed.
bool IsLogHeader(std::string_view line) noexcept;

/// How a log's lines end: CR LF as the program writes them, or LF alone.
/// The header's line end says which for the file's data lines.
enum class TLineEnd { CrLf, Lf };

/// Bytes past a line that ParseLogLineAt may read (not use): it reads the
/// first 64 bytes of a line at once, however short the line.
constexpr std::size_t LogLinePadding = 64;

/// Parses the data line at p, through its line end, and returns the byte
/// after it; nullptr when the line is not as ParseLogLine wants it. Never
/// goes past a LF, but reads up to LogLinePadding bytes further.
const char* ParseLogLineAt(const char* p, TLogLine& line, TLineEnd end = TLineEnd::CrLf) noexcept;

/// ParseLogLineAt field by field, the way for every line that is not usual
/// (see line_classifier.h) and the reference for those that are.
const char* ParseLogLineByField(const char* p, TLogLine& line, TLineEnd end = TLineEnd::CrLf) noexcept;

/// Parses the data line from `text` up to the LF at `end` (excluded; the CR
/// before it is required). False for anything else than a time of at most
/// 2^27 - 1 and two decimal numbers (the regional separator or ".", an
/// optional exponent) separated by commas.
bool ParseLogLine(const char* text, const char* end, TLogLine& line) noexcept;

/// The volts text of the log file as a double, rounded correctly; false when
/// [text, end) is not such a number.
bool ParseVolts(const char* text, const char* end, double& volts) noexcept;
