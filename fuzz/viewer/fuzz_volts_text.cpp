// Input: a text. ParseVolts takes it exactly when it has the form of a volts
// text ("-", digits, a separator and digits, "E", a sign and up to 4 digits,
// each but the first digits optional; the separator any punctuation or byte
// above ASCII) and std::from_chars reads it, with the separator made ".", in
// range; then both read the same double. A log line built around it parses
// to the same volts (a line shorter than the 128 bytes ParseLogLine takes).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/log_lines.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  const bool letter = (u | 0x20) >= 'a' && (u | 0x20) <= 'z';
  return u > ' ' && u != 0x7F && !letter && !IsDigit(c) && c != '+' && c != '-' && c != ',';
}

/// Whether `text` has the form of a volts text; `plain` is it with "." as
/// the separator.
bool HasVoltsForm(const std::string& text, std::string& plain) {
  plain = text;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digits = [&] {
    const std::size_t start = i;
    while (i < n && IsDigit(text[i])) ++i;
    return i - start;
  };
  if (i < n && text[i] == '-') ++i;
  if (digits() == 0) return false;
  if (i < n && text[i] != 'E') {
    if (!IsSeparator(text[i])) return false;
    plain[i++] = '.';
    if (digits() == 0) return false;
  }
  if (i < n && text[i] == 'E') {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t power = digits();
    if (power == 0 || power > 4) return false;
  }
  return i == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double volts = 0;
  const bool parsed = ParseVolts(text.data(), text.data() + text.size(), volts);
  std::string plain;
  double expected = 0;
  bool readable = false;
  if (text.size() < 64 && HasVoltsForm(text, plain)) {
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), expected);
    readable = result.ec == std::errc() && result.ptr == plain.data() + plain.size();
  }
  if (parsed != readable) std::abort();
  if (!parsed) return 0;
  if (volts != expected || std::signbit(volts) != std::signbit(expected)) std::abort();
  const std::string line = "134217727," + text + "," + text + "\r";
  if (line.size() >= 128) return 0;
  TLogLine read{};
  if (!ParseLogLine(line.data(), line.data() + line.size(), read)) std::abort();
  if (read.Microseconds != 134217727 || read.Volts0 != volts || read.Volts1 != volts) std::abort();
  return 0;
}
