#include "viewer/log_lines.h"

#include <atomic>
#include <charconv>
#include <cstring>

#include "core/block_processor.h"
#include "viewer/digit_words.h"
#include "viewer/line_classifier.h"

bool IsLogHeader(std::string_view line) noexcept {
  const auto bare = [](std::string_view header) { return header.substr(0, header.size() - 2); };
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return line == bare(CsvHeader) || line == bare(CsvHeaderUtf8);
}

namespace {

using namespace DigitWords;

bool IsDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

/// Whether c may be the regional decimal symbol: a punctuation mark (or any
/// byte above ASCII), not a letter, digit, sign, space or control.
bool IsSeparator(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  const bool letter = (u | 0x20) >= 'a' && (u | 0x20) <= 'z';
  return u > ' ' && u != 0x7F && !letter && !IsDigit(c) && c != '+' && c != '-' && c != ',';
}

/// The digits at p, eight bytes at a time: how many there are (at most
/// 99 read), and their value in `value` when there are at most 19.
const char* ReadDigits(const char* p, std::uint64_t& value, int& count) noexcept {
  for (int round = 0; round < 12; ++round) {
    const std::uint64_t t = Digits(p);
    const int n = LeadingDigits(t);
    if (n != 0) {
      value = value * kScales[static_cast<std::size_t>(n)] + DigitsValue(t, n);
      count += n;
      p += n;
    }
    if (n != 8) return p;
  }
  return p;
}

/// (-)mantissa × 10^exponent into volts, when that is exact: the mantissa
/// and the power of ten are both exact doubles, so one correctly rounded
/// multiplication or division gives it. False, and volts untouched, else.
bool ScaleExactly(std::uint64_t mantissa, int exponent, bool negative, double& volts) noexcept {
  if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) [[unlikely]]
    return false;
  const auto m = static_cast<double>(mantissa);
  const double value = exponent < 0 ? m / kPowersOfTen[static_cast<std::size_t>(-exponent)]
                                    : m * kPowersOfTen[static_cast<std::size_t>(exponent)];
  volts = negative ? -value : value;
  return true;
}

/// The slow way, for texts the fast one cannot round exactly: std::from_chars
/// with the separator made a ".".
bool ParseSlowly(const char* text, const char* end, const char* separator, double& volts) noexcept {
  char copy[64];
  const auto length = static_cast<std::size_t>(end - text);
  if (length >= sizeof copy) return false;
  std::memcpy(copy, text, length);
  if (separator) copy[separator - text] = '.';
  const auto result = std::from_chars(copy, copy + length, volts);
  return result.ec == std::errc() && result.ptr == copy + length;
}

/// A volts text at p ended by `stop`, in any form the log may hold;
/// returns the byte after `stop`, or nullptr. Reads up to 8 bytes past what
/// it parses.
const char* ParseAnyNumber(const char* p, char stop, double& volts) noexcept {
  const char* const text = p;
  const bool negative = *p == '-';
  p += negative ? 1 : 0;
  std::uint64_t mantissa = 0;
  int digits = 0, exponent = 0;
  const char* separator = nullptr;
  p = ReadDigits(p, mantissa, digits);
  if (digits == 0) return nullptr;
  if (*p != stop && *p != 'E' && IsSeparator(*p)) {
    separator = p++;
    const int before = digits;
    p = ReadDigits(p, mantissa, digits);
    if (digits == before) return nullptr;
    exponent = before - digits;
  }
  if (*p == 'E') {
    ++p;
    const bool down = *p == '-';
    p += *p == '-' || *p == '+' ? 1 : 0;
    std::uint64_t power = 0;
    int powerDigits = 0;
    p = ReadDigits(p, power, powerDigits);
    if (powerDigits == 0 || powerDigits > 4) return nullptr;
    exponent += down ? -static_cast<int>(power) : static_cast<int>(power);
  }
  if (*p != stop) return nullptr;
  if ((digits > 19 || !ScaleExactly(mantissa, exponent, negative, volts)) && !ParseSlowly(text, p, separator, volts)) {
    return nullptr;
  }
  return p + 1;
}

/// A volts text at p ended by `stop`, as the log writes nearly all of them:
/// up to 7 digits, the separator and up to 15 digits, or digits alone. Any
/// other form (an exponent, more digits, a fault) goes the general way.
inline const char* ParseNumber(const char* p, char stop, double& volts) noexcept {
  const char* const text = p;
  const bool negative = *p == '-';
  p += negative ? 1 : 0;
  const std::uint64_t whole = Digits(p);
  const int wholeDigits = LeadingDigits(whole);
  if (wholeDigits == 0 || wholeDigits == 8) [[unlikely]]
    return ParseAnyNumber(text, stop, volts);
  const std::uint64_t wholeValue = DigitsValue(whole, wholeDigits);
  p += wholeDigits;
  if (*p == stop) {
    const auto value = static_cast<double>(wholeValue);
    volts = negative ? -value : value;
    return p + 1;
  }
  if (*p == 'E' || !IsSeparator(*p)) [[unlikely]]
    return ParseAnyNumber(text, stop, volts);
  const std::uint64_t low = Digits(p + 1), high = Digits(p + 9);
  int places = LeadingDigits(low);
  std::uint64_t fraction;
  if (places < 8) {
    if (places == 0) [[unlikely]]
      return ParseAnyNumber(text, stop, volts);
    fraction = DigitsValue(low, places);
  } else {
    const int more = LeadingDigits(high);
    if (more == 8) [[unlikely]]
      return ParseAnyNumber(text, stop, volts);
    fraction = DigitsValue(low, 8);
    if (more != 0) fraction = fraction * kScales[static_cast<std::size_t>(more)] + DigitsValue(high, more);
    places += more;
  }
  p += 1 + places;
  if (*p != stop || wholeDigits + places > 19) [[unlikely]]
    return ParseAnyNumber(text, stop, volts);
  const std::uint64_t mantissa = wholeValue * kScales[static_cast<std::size_t>(places)] + fraction;
  if (!ScaleExactly(mantissa, -places, negative, volts)) [[unlikely]]
    return ParseAnyNumber(text, stop, volts);
  return p + 1;
}

}  // namespace

namespace {

const char* ChooseAndParse(const char* p, TLogLine& line, TLineEnd end) noexcept;

/// The widest way this processor runs, chosen at the first line (a
/// constant to begin with, so that no order of initialisation matters).
std::atomic<TLineParser> gParseLine{ChooseAndParse};

const char* ChooseAndParse(const char* p, TLogLine& line, TLineEnd end) noexcept {
  const TLineParser parse = LineParser(WidestLineClassifier());
  gParseLine.store(parse, std::memory_order_relaxed);
  return parse(p, line, end);
}

}  // namespace

const char* ParseLogLineAt(const char* p, TLogLine& line, TLineEnd end) noexcept {
  return gParseLine.load(std::memory_order_relaxed)(p, line, end);
}

const char* ParseLogLineByField(const char* p, TLogLine& line, TLineEnd end) noexcept {
  // At most 9 digits: 2^27 - 1 has 9.
  const std::uint64_t head = Digits(p);
  int digits = LeadingDigits(head);
  if (digits == 0) return nullptr;
  std::uint64_t microseconds = DigitsValue(head, digits);
  if (digits == 8 && IsDigit(p[8])) {
    microseconds = microseconds * 10 + static_cast<std::uint64_t>(p[8] - '0');
    digits = 9;
  }
  p += digits;
  if (*p != ',' || microseconds >= MicrosecondsWrap) return nullptr;
  line.Microseconds = static_cast<std::uint32_t>(microseconds);
  p = ParseNumber(p + 1, ',', line.Volts0);
  if (!p) return nullptr;
  if (end == TLineEnd::Lf) return ParseNumber(p, '\n', line.Volts1);
  p = ParseNumber(p, '\r', line.Volts1);
  return p && *p == '\n' ? p + 1 : nullptr;
}

bool ParseVolts(const char* text, const char* end, double& volts) noexcept {
  char copy[64 + LogLinePadding] = {};
  const auto length = static_cast<std::size_t>(end - text);
  if (length >= 64) return false;
  std::memcpy(copy, text, length);
  copy[length] = '\r';
  return ParseNumber(copy, '\r', volts) == copy + length + 1;
}

bool ParseLogLine(const char* text, const char* end, TLogLine& line) noexcept {
  char copy[128 + LogLinePadding] = {};
  const auto length = static_cast<std::size_t>(end - text);
  if (length >= 128) return false;
  std::memcpy(copy, text, length);
  copy[length] = '\n';
  return ParseLogLineAt(copy, line) == copy + length + 1;
}
