#include "viewer/log_lines.h"

#include <array>
#include <charconv>
#include <cstring>

#include "core/block_processor.h"

bool IsLogHeader(std::string_view line) noexcept {
  const auto bare = [](std::string_view header) { return header.substr(0, header.size() - 2); };
  return line == bare(CsvHeader) || line == bare(CsvHeaderUtf8);
}

namespace {

constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

/// Whether c may be the regional decimal symbol: a punctuation mark (or any
/// byte above ASCII), not a letter, digit, sign, space or control.
bool IsSeparator(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  const bool letter = (u | 0x20) >= 'a' && (u | 0x20) <= 'z';
  return u > ' ' && u != 0x7F && !letter && !IsDigit(c) && c != '+' && c != '-' && c != ',';
}

/// The slow way, for texts the fast one cannot round exactly: std::from_chars
/// with the separator made a ".".
bool ParseVoltsSlowly(const char* text, const char* end, const char* separator, double& volts) noexcept {
  char copy[64];
  const auto length = static_cast<std::size_t>(end - text);
  if (length >= sizeof copy) return false;
  std::memcpy(copy, text, length);
  if (separator) copy[separator - text] = '.';
  const auto result = std::from_chars(copy, copy + length, volts);
  return result.ec == std::errc() && result.ptr == copy + length;
}

}  // namespace

bool ParseVolts(const char* text, const char* end, double& volts) noexcept {
  const char* p = text;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0, exponent = 0;
  const char* separator = nullptr;
  const char* const first = p;
  for (; p != end && IsDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  if (p == first) return false;
  if (p != end && IsSeparator(*p)) {
    separator = p++;
    const char* const fraction = p;
    for (; p != end && IsDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    if (p == fraction) return false;
    exponent = -static_cast<int>(p - fraction);
  }
  if (p != end) {
    if (*p++ != 'E') return false;
    const bool down = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int power = 0;
    const char* const powerStart = p;
    for (; p != end && IsDigit(*p) && power < 1000; ++p) power = power * 10 + (*p - '0');
    if (p != end || p == powerStart) return false;
    exponent += down ? -power : power;
  }
  // Exact when the mantissa and the power of ten are both exact doubles:
  // one correctly rounded multiplication or division.
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    const auto m = static_cast<double>(mantissa);
    const double value = exponent < 0 ? m / kPowersOfTen[static_cast<std::size_t>(-exponent)]
                                      : m * kPowersOfTen[static_cast<std::size_t>(exponent)];
    volts = negative ? -value : value;
    return true;
  }
  return ParseVoltsSlowly(text, end, separator, volts);
}

bool ParseLogLine(const char* text, const char* end, TLogLine& line) noexcept {
  if (end - text < 6 || end[-1] != '\r') return false;
  --end;
  const char* p = text;
  std::uint32_t microseconds = 0;
  for (; p != end && IsDigit(*p) && p - text < 9; ++p)
    microseconds = microseconds * 10 + static_cast<std::uint32_t>(*p - '0');
  if (p == text || p == end || *p != ',' || microseconds >= MicrosecondsWrap) return false;
  const char* const volts0 = ++p;
  const char* const comma = static_cast<const char*>(std::memchr(volts0, ',', static_cast<std::size_t>(end - volts0)));
  if (!comma) return false;
  line.Microseconds = microseconds;
  return ParseVolts(volts0, comma, line.Volts0) && ParseVolts(comma + 1, end, line.Volts1);
}
