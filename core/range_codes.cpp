#include "core/range_codes.h"

#include <string>

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// A caption (Windows-1252) as UTF-8: "±" is its only byte above ASCII.
std::string CaptionUtf8(const char* caption) {
  std::string text;
  for (const char* c = caption; *c != '\0'; ++c) {
    if (*c == '\261') {
      text += "\xC2\xB1";
    } else {
      text += *c;
    }
  }
  return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<RangeCode> ParseRange(std::string_view text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return static_cast<RangeCode>(text[0] - '0');
  std::string spelled(text);
  if (text.starts_with("+-")) spelled = "\xC2\xB1" + spelled.substr(2);
  for (std::size_t code = 0; code < kRangeCaptions.size(); ++code) {
    if (EqualIgnoringCase(spelled, CaptionUtf8(kRangeCaptions[code]))) return static_cast<RangeCode>(code);
  }
  return std::nullopt;
}

double CountsToVolts(std::uint16_t count, RangeCode code) noexcept {
  // Single-precision constants, double intermediates: every step is exact
  // for all 65536 counts, so the result is the formula's value.
  constexpr float Scale = 1.0f / 65536.0f;
  constexpr float Two = 2.0f;
  constexpr float Five = 5.0f;
  constexpr float One = 1.0f;
  double x = static_cast<double>(count) * Scale;
  if (code & 1) x = x * Two - One;
  if (!(code & 2)) x = x * Two;
  if (!(code & 4)) x = x * Five;
  return x;
}
