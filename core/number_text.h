#pragma once
// Numbers as text: the log file's volts text, the window's fixed three-decimal
// text, unsigned decimal for timestamps, and counts as people read them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/os/regional.h"

/// Room WriteVoltsText needs. Every finite double fits; device voltages need
/// at most 18 characters.
constexpr std::size_t VoltsTextCapacity = 24;

/// Volts text of the log file: |volts| rounded to 15 significant digits (ties
/// away from zero), trailing zeros dropped; "0" for zero; plain notation from
/// 0.0001 up to below 10^15, otherwise exponent form ("1.52587890625E-5");
/// "-" before negatives. Exact for every finite double; "NAN", "INF", "-INF".
std::string VoltsText(double volts, char separator);
/// As VoltsText, written to out (VoltsTextCapacity bytes); returns the length.
std::size_t WriteVoltsText(double volts, char separator, char* out) noexcept;

/// Window text: |volts| rounded to three decimals (ties away from zero); a
/// "-" only when the rounded value is not 0; at least one integer digit.
/// Exact for every finite double; "NAN", "INF", "-INF".
std::string FixedVoltsText(double volts, char separator);

/// A count's digits set apart as `grouping` says ("1,038,336"); plain digits
/// without a separator.
std::string GroupedDigits(std::uint64_t count, const TDigitGrouping& grouping);
/// A count (records, bytes) as every text of the program shows it: with the
/// regional digit grouping, so none in the C locale ("1038336").
std::string CountText(std::uint64_t count);

namespace number_text_detail {
static_assert(std::endian::native == std::endian::little);

/// The eight decimal digits (values 0-9) of n < 10^8 as the bytes of a word,
/// most significant digit in the lowest byte: all digits at once, no division.
inline std::uint64_t EightDigits(std::uint32_t n) noexcept {
  const std::uint64_t x = n;
  const std::uint64_t upper = (x * 109951163) >> 40;  // n / 10000
  std::uint64_t lanes = upper | ((x - upper * 10000) << 32);
  const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007FULL;
  lanes = hundreds | ((lanes - hundreds * 100) << 16);
  const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000FULL;
  return tens | ((lanes - tens * 10) << 8);
}
}  // namespace number_text_detail

/// Room WriteUnsignedDecimal may write to, whatever the text's length.
constexpr std::size_t UnsignedDecimalCapacity = 10;

/// Writes n as unsigned decimal (no leading zeros, "0" for zero) at out and
/// returns the end of the text. May write bytes past the end of the text, up
/// to UnsignedDecimalCapacity bytes from out.
inline char* WriteUnsignedDecimal(std::uint32_t n, char* out) noexcept {
  using number_text_detail::EightDigits;
  constexpr std::uint64_t Zeros = 0x3030303030303030ULL;
  constexpr std::uint32_t HundredMillion = 100000000;
  if (n >= HundredMillion) {
    std::uint32_t high = n / HundredMillion;
    const std::uint64_t low = EightDigits(n - high * HundredMillion) + Zeros;
    if (high >= 10) {
      *out++ = static_cast<char>('0' + high / 10);
      high %= 10;
    }
    *out++ = static_cast<char>('0' + high);
    std::memcpy(out, &low, 8);
    return out + 8;
  }
  if (n == 0) {
    *out = '0';
    return out + 1;
  }
  const std::uint64_t digits = EightDigits(n);
  const int leadingZeros = std::countr_zero(digits) / 8;
  const std::uint64_t text = (digits + Zeros) >> (8 * leadingZeros);
  std::memcpy(out, &text, 8);
  return out + 8 - leadingZeros;
}
