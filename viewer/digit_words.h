#pragma once
// Decimal digits eight at a time in a 64-bit word, as the log's lines are
// read: shared by the field by field parser and the line classifier.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace DigitWords {

static_assert(std::endian::native == std::endian::little);

inline constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
/// 10^0 to 10^19, every power of ten a 64-bit word holds.
inline constexpr std::array<std::uint64_t, 20> kScales = [] {
  std::array<std::uint64_t, 20> scales{};
  std::uint64_t scale = 1;
  for (auto& s : scales) {
    s = scale;
    scale *= 10;
  }
  return scales;
}();

/// How many of the bytes of t (a word XOR "00000000") are digits before
/// the first that is not, up to 8.
inline int LeadingDigits(std::uint64_t t) noexcept {
  // A byte is a digit when t's high nibble is 0 and its low one at most 9.
  const std::uint64_t nonDigits = (t | (t + 0x0606060606060606ULL)) & 0xF0F0F0F0F0F0F0F0ULL;
  return nonDigits == 0 ? 8 : std::countr_zero(nonDigits) / 8;
}

/// The value of the first n (1 to 8) digits of t (a word XOR "00000000").
inline std::uint64_t DigitsValue(std::uint64_t t, int n) noexcept {
  // The n digits to the top of the word, zeros before them: all eight at once.
  std::uint64_t digits = (t << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0FULL;
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFULL;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFULL;
  return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFULL;
}

/// The eight bytes at p, each less '0'.
inline std::uint64_t Digits(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word ^ 0x3030303030303030ULL;
}

}  // namespace DigitWords
