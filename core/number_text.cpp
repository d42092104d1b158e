#include "core/number_text.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace {

// |v| = 0.d1 d2 ... dn x 10^Exponent, d1 not 0: the exact decimal digits of a
// finite non-zero double (at most 767 significant digits).
struct TDecimal {
  char Digits[800];
  int Count = 0;
  int Exponent = 0;

  /// Digit at place p (1 = d1); zero outside d1 ... dn.
  char At(int p) const { return p >= 1 && p <= Count ? Digits[p - 1] : '0'; }
};

// Every device voltage is a multiple of 2^-16 volts: u/65536 = u * 5^16 / 10^16,
// so its digits come from one integer product.
bool DigitsOfSixteenths(double magnitude, TDecimal& out) {
  const double units = magnitude * 65536.0;                                    // exact: a power of two
  if (!(units < 67108864.0) || units != std::trunc(units)) return false;       // 2^26 keeps the product in 64 bits
  std::uint64_t scaled = static_cast<std::uint64_t>(units) * 152587890625ULL;  // 5^16
  char reversed[20];
  int count = 0;
  for (; scaled != 0; scaled /= 10) reversed[count++] = static_cast<char>('0' + scaled % 10);
  for (int i = 0; i < count; ++i) out.Digits[i] = reversed[count - 1 - i];
  out.Count = count;
  out.Exponent = count - 16;
  return true;
}

// Any other finite double: the C library prints enough digits to be exact.
void DigitsOfAnyDouble(double magnitude, TDecimal& out) {
  char text[820];
  std::snprintf(text, sizeof text, "%.780e", magnitude);
  // d<radix>ddd...e<sign>dd; the radix follows the C locale, which a toolkit may have changed.
  const char* p = text;
  out.Count = 0;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out.Digits[out.Count++] = *p;
  }
  out.Exponent = std::atoi(p + 1) + 1;
  while (out.Count > 1 && out.Digits[out.Count - 1] == '0') --out.Count;
}

void ExactDigits(double magnitude, TDecimal& out) {
  if (!DigitsOfSixteenths(magnitude, out)) DigitsOfAnyDouble(magnitude, out);
}

// Keeps at most `keep` leading digits, rounding half up (away from zero on the
// magnitude), and drops trailing zeros. Count 0 afterwards means the value is 0.
void RoundToDigits(TDecimal& d, int keep) {
  if (keep < 0) {
    d.Count = 0;
    return;
  }
  if (d.Count > keep) {
    const bool up = d.Digits[keep] >= '5';
    d.Count = keep;
    if (up) {
      int i = keep - 1;
      while (i >= 0 && d.Digits[i] == '9') --i;
      if (i < 0) {
        d.Digits[0] = '1';
        d.Count = 1;
        ++d.Exponent;
      } else {
        ++d.Digits[i];
        d.Count = i + 1;
      }
    }
  }
  while (d.Count > 0 && d.Digits[d.Count - 1] == '0') --d.Count;
}

char* Put(char* out, char c) {
  *out = c;
  return out + 1;
}

char* PutPlaces(char* out, const TDecimal& d, int first, int last) {
  for (int p = first; p <= last; ++p) *out++ = d.At(p);
  return out;
}

char* PutExponent(char* out, int exponent) {
  out = Put(out, 'E');
  if (exponent < 0) out = Put(out, '-');
  char reversed[4];
  int count = 0;
  for (int rest = exponent < 0 ? -exponent : exponent; count == 0 || rest != 0; rest /= 10) {
    reversed[count++] = static_cast<char>('0' + rest % 10);
  }
  while (count > 0) out = Put(out, reversed[--count]);
  return out;
}

// Non-finite values, which no device produces, in the platform's spelling.
std::size_t WriteNonFinite(double volts, char* out) {
  const char* text = std::isnan(volts) ? "NAN" : volts < 0 ? "-INF" : "INF";
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return length;
}

}  // namespace

std::size_t WriteVoltsText(double volts, char separator, char* out) noexcept {
  if (!std::isfinite(volts)) return WriteNonFinite(volts, out);
  if (volts == 0) return static_cast<std::size_t>(Put(out, '0') - out);
  TDecimal d;
  ExactDigits(std::fabs(volts), d);
  RoundToDigits(d, 15);
  char* p = out;
  if (volts < 0) p = Put(p, '-');
  const int x = d.Exponent;
  if (x >= -3 && x <= 0) {
    p = Put(Put(p, '0'), separator);
    p = PutPlaces(p, d, x + 1, d.Count);
  } else if (x >= 1 && x <= 15) {
    p = PutPlaces(p, d, 1, x);
    if (d.Count > x) p = PutPlaces(Put(p, separator), d, x + 1, d.Count);
  } else {
    p = Put(p, d.Digits[0]);
    if (d.Count > 1) p = PutPlaces(Put(p, separator), d, 2, d.Count);
    p = PutExponent(p, x - 1);
  }
  return static_cast<std::size_t>(p - out);
}

std::string VoltsText(double volts, char separator) {
  char text[VoltsTextCapacity];
  return std::string(text, WriteVoltsText(volts, separator, text));
}

std::string FixedVoltsText(double volts, char separator) {
  char special[8];
  if (!std::isfinite(volts)) return std::string(special, WriteNonFinite(volts, special));
  TDecimal d;
  if (volts != 0) {
    ExactDigits(std::fabs(volts), d);
    RoundToDigits(d, d.Exponent + 3);  // keep the places down to 10^-3
  }
  if (d.Count == 0) return std::string("0") + separator + "000";
  std::string text;
  if (volts < 0) text += '-';
  if (d.Exponent >= 1) {
    for (int p = 1; p <= d.Exponent; ++p) text += d.At(p);
  } else {
    text += '0';
  }
  text += separator;
  for (int p = d.Exponent + 1; p <= d.Exponent + 3; ++p) text += d.At(p);
  return text;
}

std::string GroupedDigits(std::uint64_t count, const TDigitGrouping& grouping) {
  std::string digits = std::to_string(count);
  if (grouping.Separator == '\0') return digits;
  std::size_t index = 0;
  int size = 0;
  for (auto at = static_cast<std::ptrdiff_t>(digits.size());;) {
    // A 0, and the end of the sizes, repeat the size before.
    if (index < grouping.Sizes.size() && grouping.Sizes[index] != '\0') size = grouping.Sizes[index];
    ++index;
    if (size <= 0 || size == CHAR_MAX) break;
    at -= size;
    if (at <= 0) break;
    digits.insert(static_cast<std::size_t>(at), 1, grouping.Separator);
  }
  return digits;
}

std::string CountText(std::uint64_t count) { return GroupedDigits(count, DigitGrouping()); }
