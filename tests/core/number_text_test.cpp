/*
 * Checks the functions that turn voltages and counts into text, in two ways. For the voltage
 * forms, each count and range code goes through CountsToVolts and the formatter, while Units takes
 * the same pair and stays in integers, so the expected text never depends on floating-point
 * rounding. Tables of chosen values then cover what the counts cannot reach: very large and tiny
 * doubles, infinities, NaN, buffer limits and digit groups. WriteUnsignedDecimal is compared with
 * std::to_chars instead.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/range_codes.h"

namespace {

using u128 = unsigned __int128;

// volts = (Multiplier * count - Offset * 65536) / 65536, the ranges' formulas.
constexpr std::int64_t Multiplier[8] = {10, 20, 5, 10, 2, 4, 1, 2};
// Whole volts taken off the scaled count. Only the odd codes have one, which puts their zero at
// count 0x8000: code 1 gives 20 * 32768 - 10 * 65536 = 0.
constexpr std::int64_t Offset[8] = {0, 10, 0, 5, 0, 2, 0, 1};

// The voltage in steps of 1/65536 V, exact and signed. The 64-bit Multiplier widens the unsigned
// count, so results below zero do not wrap: count 1 with code 3 gives 10 - 327680 = -327670.
std::int64_t Units(std::uint32_t count, int code) { return Multiplier[code] * count - Offset[code] * 65536; }

// 10^0 to 10^29, all well inside 128 bits. The search for x starts at -8 and may ask for 10^8, and
// the scaling asks for 10^(15-x).
const std::vector<u128> Powers = [] {
  std::vector<u128> powers{1};
  while (powers.size() < 30) powers.push_back(powers.back() * 10);
  return powers;
}();
// A negative p becomes a huge index, so at() throws instead of reading outside the table.
u128 Pow10(int p) { return Powers.at(static_cast<std::size_t>(p)); }

// |v| = a / 65536 < 10^x, compared as integers.
bool Below(u128 a, int x) { return x >= 0 ? a < 65536 * Pow10(x) : a * Pow10(-x) < 65536; }

// std::to_string has no 128-bit overload, hence the narrowing, which the bound on q keeps
// lossless.
std::string Digits(u128 q) { return std::to_string(static_cast<std::uint64_t>(q)); }  // q <= 10^15

// The log file's volts text of units/65536 volts, by rational arithmetic:
// the 15 significant digits are round(a * 10^(15-X) / 65536), halves up.
std::string ExpectedVoltsText(std::int64_t units, char sep) {
  // Zero must leave here: its only digit would be stripped below as a trailing zero, and back()
  // would then be called on an empty string.
  if (units == 0) return "0";
  const u128 a = static_cast<u128>(units < 0 ? -units : units);
  // Low enough for the smallest nonzero input: one unit is about 1.5E-5 V, for which the search
  // stops at x = -4.
  int x = -8;
  while (!Below(a, x)) ++x;  // 10^(x-1) <= |v| < 10^x
  // Adding half the divisor before the division rounds halves up. For 65538 units x is 1 and the
  // scaled value is 100003051757812.5, so q becomes 100003051757813 and the text 1.00003051757813.
  u128 q = (2 * a * Pow10(15 - x) + 65536) / 131072;
  // Rounding up to 10^15 would leave sixteen digits, so the digits go back to 10^14 and the
  // exponent takes the carry.
  if (q == Pow10(15)) {
    q = Pow10(14);
    ++x;
  }
  // q is at least 10^14 here, so a nonzero digit remains when the trailing zeros are gone.
  std::string d = Digits(q);
  while (d.back() == '0') d.pop_back();
  const int k = static_cast<int>(d.size());
  std::string text;
  // Values from 0.0001 up to 1 need -x zeros after the separator. Ten units give x = -3 and the
  // digits 152587890625, hence 0.000152587890625.
  if (x >= -3 && x <= 0) {
    text = std::string("0") + sep + std::string(-x, '0') + d;
  } else if (x >= 1 && x <= 15) {
    // With no more digits than integer places the number is whole and gets its zeros back: 10 V
    // has the digit 1 and x = 2. Otherwise the digits split after the first x, as 25 with x = 1
    // becomes 2.5.
    text = k <= x ? d + std::string(x - k, '0') : d.substr(0, x) + sep + d.substr(x);
  } else {
    // One digit stands before the separator, so the exponent is x - 1: a single unit with x = -4
    // ends in E-5. A lone digit takes no separator.
    text = d.substr(0, 1) + (k > 1 ? sep + d.substr(1) : "") + "E" + std::to_string(x - 1);
  }
  return units < 0 ? "-" + text : text;
}

// The window's text of units/65536 volts: round(a * 1000 / 65536), halves up.
std::string ExpectedFixedText(std::int64_t units, char sep) {
  const std::int64_t a = units < 0 ? -units : units;
  // Thousandths of a volt, rounded on the magnitude so that both signs round alike. 4096 units are
  // 62.5 thousandths and give 63.
  const std::int64_t r = (a * 2000 + 65536) / 131072;
  // Tested after rounding and before the sign is added, so -20 units read 0.000 without a minus.
  if (r == 0) return std::string("0") + sep + "000";
  std::string fraction = std::to_string(r % 1000);
  // Restores the leading zeros that to_string drops: 63 thousandths must read 063.
  fraction.insert(0, 3 - fraction.size(), '0');
  return (units < 0 ? "-" : "") + std::to_string(r / 1000) + sep + fraction;
}

TEST(VoltsText, equals_the_exact_rounding_for_every_count_and_code) {
  for (int code = 0; code < 8; ++code) {
    // The counter is wider than a count because a 16-bit one would wrap from 0xFFFF to 0 and never
    // end the loop.
    for (std::uint32_t count = 0; count <= 0xFFFF; ++count) {
      const double volts = CountsToVolts(static_cast<std::uint16_t>(count), static_cast<RangeCode>(code));
      ASSERT_EQ(VoltsText(volts, '.'), ExpectedVoltsText(Units(count, code), '.'))
          << "code " << code << " count " << count;
    }
  }
}

TEST(FixedVoltsText, equals_the_exact_rounding_for_every_count_and_code) {
  for (int code = 0; code < 8; ++code) {
    for (std::uint32_t count = 0; count <= 0xFFFF; ++count) {
      const double volts = CountsToVolts(static_cast<std::uint16_t>(count), static_cast<RangeCode>(code));
      // ASSERT stops at the first mismatch, which keeps a broken formatter from reporting up to
      // 524288 failures.
      ASSERT_EQ(FixedVoltsText(volts, ','), ExpectedFixedText(Units(count, code), ','))
          << "code " << code << " count " << count;
    }
  }
}

TEST(VoltsText, examples_of_the_log_format) {
  struct TCase {
    RangeCode Code;
    std::uint16_t Count;
    const char* Text;
  };
  // Counts 7 and 1 of code 6 lie on either side of 0.0001 V, where the form changes. Codes 0x0E
  // and 0xFF convert as 6 and 7, their three low bits.
  const TCase cases[] = {
      {0, 1, "0.000152587890625"},
      {0, 0xFFFF, "9.99984741210938"},
      {4, 0x8001, "1.00003051757813"},
      {3, 1, "-4.99984741210938"},
      {1, 0, "-10"},
      {1, 0x8000, "0"},
      {2, 0x8000, "2.5"},
      {6, 0x7FFF, "0.499984741210938"},
      {6, 7, "0.0001068115234375"},
      {6, 1, "1.52587890625E-5"},
      {0x0E, 1, "1.52587890625E-5"},
      {0xFF, 0x7FFF, "-3.0517578125E-5"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VoltsText(CountsToVolts(c.Count, c.Code), '.'), c.Text) << "code " << int(c.Code) << " count " << c.Count;
  }
}

TEST(VoltsText, exactly_eighteen_pairs_take_the_exponent_form) {
  // These are the pairs of one to six units in magnitude, since 0.0001 V is 6.5536 units. Code 2
  // moves in steps of 5 units and has one such count, code 6 in steps of 1 and has six. Codes 0, 1
  // and 3 step by 10 or more and have none.
  const std::set<std::pair<int, std::uint16_t>> expectedPairs = {
      {2, 1}, {4, 1}, {4, 2}, {4, 3},      {5, 0x7FFF}, {5, 0x8001}, {6, 1},      {6, 2},      {6, 3},
      {6, 4}, {6, 5}, {6, 6}, {7, 0x7FFD}, {7, 0x7FFE}, {7, 0x7FFF}, {7, 0x8001}, {7, 0x8002}, {7, 0x8003}};
  // In the set's own order, by code and then count, because the loop below pairs the texts with
  // the set by position.
  const char* expectedTexts[] = {"7.62939453125E-5", "3.0517578125E-5", "6.103515625E-5",   "9.1552734375E-5",
                                 "-6.103515625E-5",  "6.103515625E-5",  "1.52587890625E-5", "3.0517578125E-5",
                                 "4.57763671875E-5", "6.103515625E-5",  "7.62939453125E-5", "9.1552734375E-5",
                                 "-9.1552734375E-5", "-6.103515625E-5", "-3.0517578125E-5", "3.0517578125E-5",
                                 "6.103515625E-5",   "9.1552734375E-5"};
  std::set<std::pair<int, std::uint16_t>> found;
  for (int code = 0; code < 8; ++code) {
    for (std::uint32_t count = 0; count <= 0xFFFF; ++count) {
      const auto c = static_cast<std::uint16_t>(count);
      if (VoltsText(CountsToVolts(c, static_cast<RangeCode>(code)), '.').find('E') != std::string::npos) {
        found.insert({code, c});
      }
    }
  }
  EXPECT_EQ(found, expectedPairs);
  int i = 0;
  for (const auto& [code, count] : expectedPairs) {
    EXPECT_EQ(VoltsText(CountsToVolts(count, static_cast<RangeCode>(code)), '.'), expectedTexts[i++]);
  }
}

TEST(VoltsText, uses_the_given_separator_in_every_form) {
  EXPECT_EQ(VoltsText(2.5, ','), "2,5");
  EXPECT_EQ(VoltsText(0.000152587890625, ','), "0,000152587890625");
  EXPECT_EQ(VoltsText(0.0000152587890625, ','), "1,52587890625E-5");
  EXPECT_EQ(VoltsText(-10, ','), "-10");
  EXPECT_EQ(VoltsText(0.00006103515625, ','), "6,103515625E-5");
}

TEST(VoltsText, any_double_is_rounded_exactly) {
  struct TCase {
    double Volts;
    const char* Text;
  };
  // The rounding goes by the double's exact binary value, to fifteen significant digits. Plain
  // notation ends at fifteen integer digits, so 999999999999999 stays whole while 1e15 takes the
  // exponent. Negative zero loses its sign.
  const TCase cases[] = {
      {-0.0, "0"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456.5, "123456.5"},
      {1e15, "1E15"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "1E15"},  // the carry out of the first digit
      {1e20, "1E20"},
      {-1.25e-7, "-1.25E-7"},
      {0.0001, "0.0001"},
      {0.00009999999999999999, "0.0001"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {0.30000000000000004, "0.3"},
      {5e-5 + 1e-20, "5E-5"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VoltsText(c.Volts, '.'), c.Text) << c.Volts;
}

TEST(VoltsText, fits_its_capacity_and_writes_nothing_past_it) {
  // Long texts on purpose: the first has a sign, fifteen digits, a separator and a three-digit
  // exponent, 22 characters in all.
  const double values[] = {-1.2345678901234567e-300, -0.00012345678901234567, -1.2345678901234567,
                           -1.2345678901234567e14, std::numeric_limits<double>::max()};
  for (double v : values) {
    char buffer[VoltsTextCapacity + 8];
    // The eight bytes past the capacity must still hold their fill after the call, which shows any
    // write beyond it.
    std::memset(buffer, 'x', sizeof buffer);
    const std::size_t length = WriteVoltsText(v, '.', buffer);
    EXPECT_LE(length, VoltsTextCapacity);
    EXPECT_EQ(std::string(buffer + VoltsTextCapacity, 8), "xxxxxxxx") << v;
  }
}

TEST(FixedVoltsText, label_readings_with_either_separator) {
  struct TCase {
    double Volts;
    const char* Dot;
    const char* Comma;
  };
  // 0.0625 is exactly representable, so it is a true half and moves away from zero under either
  // sign.
  const TCase cases[] = {
      {2.5, "2.500", "2,500"},
      {-10, "-10.000", "-10,000"},
      {9.999847412109375, "10.000", "10,000"},
      {0.0625, "0.063", "0,063"},
      {-0.0625, "-0.063", "-0,063"},
      {-0.00030517578125, "0.000", "0,000"},
      {-0.0006103515625, "-0.001", "-0,001"},
      {0.0, "0.000", "0,000"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ("ADC 0: " + FixedVoltsText(c.Volts, '.') + "V", std::string("ADC 0: ") + c.Dot + "V");
    EXPECT_EQ("ADC 1: " + FixedVoltsText(c.Volts, ',') + "V", std::string("ADC 1: ") + c.Comma + "V");
  }
}

TEST(FixedVoltsText, any_double_is_rounded_exactly) {
  struct TCase {
    double Volts;
    const char* Text;
  };
  // Most decimal halves have no exact double, so the neighbour actually stored decides the
  // direction. This format has no exponent form: 1e20 is written out in full.
  const TCase cases[] = {
      {0.0005, "0.001"},  // the double lies just above the half
      {1.0005, "1.000"},  // and this one just below
      {0.0004999, "0.000"},
      {123.4565, "123.457"},
      {-0.0005, "-0.001"},
      {999.9995, "1000.000"},  // just above the half: a carry into a new digit
      {1e20, "100000000000000000000.000"},
      {4.0005, "4.000"},  // just below the half
      {std::numeric_limits<double>::denorm_min(), "0.000"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const TCase& c : cases) EXPECT_EQ(FixedVoltsText(c.Volts, '.'), c.Text) << c.Volts;
}

// Builds the string from the returned end pointer, so no terminator is needed. The guard check
// uses EXPECT because ASSERT cannot be used in a function that returns a value.
std::string DecimalOf(std::uint32_t n) {
  char buffer[UnsignedDecimalCapacity + 6];
  std::memset(buffer, 'x', sizeof buffer);
  char* end = WriteUnsignedDecimal(n, buffer);
  EXPECT_EQ(std::string(buffer + UnsignedDecimalCapacity, 6), "xxxxxx");
  return std::string(buffer, end);
}

std::string ToChars(std::uint32_t n) {
  char buffer[16];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

TEST(WriteUnsignedDecimal, matches_plain_decimal_across_every_length) {
  for (std::uint32_t n = 0; n < 200000; ++n) ASSERT_EQ(DecimalOf(n), ToChars(n));
  for (std::uint64_t p = 10; p <= 1000000000; p *= 10) {
    // Both sides of each power of ten, where the number of digits changes.
    for (std::uint64_t n = p - 3; n <= p + 3; ++n) ASSERT_EQ(DecimalOf(std::uint32_t(n)), ToChars(std::uint32_t(n)));
  }
  // The fixed seed repeats the same numbers on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    // Shifting by 0 to 31 bits varies the length. Unshifted 32-bit values would nearly all have
    // nine or ten digits.
    const auto n = static_cast<std::uint32_t>(random() >> (random() % 32));
    ASSERT_EQ(DecimalOf(n), ToChars(n));
  }
  EXPECT_EQ(DecimalOf(134217727), "134217727");
  EXPECT_EQ(DecimalOf(4294967295u), "4294967295");
}

TEST(GroupedDigits, sets_apart_the_groups_the_locale_asks_for) {
  struct TCase {
    std::uint64_t Count;
    TDigitGrouping Grouping;
    const char* Text;
  };
  // Each byte of the sizes is a group length, counted from the right: with 3 then 2, 123456789
  // splits off 789, then 56, then 34. The literal with \xA0 is broken up because the digits after
  // it would be read as part of the escape.
  const TCase cases[] = {
      {1038336, {}, "1038336"},
      {1038336, {',', ""}, "1038336"},  // a separator without sizes groups nothing
      {0, {',', "\3"}, "0"},
      {999, {',', "\3"}, "999"},
      {1000, {',', "\3"}, "1,000"},
      {1038336, {'.', "\3\3"}, "1.038.336"},
      {18446744073709551615u, {',', "\3"}, "18,446,744,073,709,551,615"},
      {123456789, {',', "\3\2"}, "12,34,56,789"},  // the last size repeats
      {123456789, {',', "\3\x7F"}, "123456,789"},  // CHAR_MAX: no further groups
      {123456789,
       {'\xA0', "\3"},
       "123\xA0"
       "456\xA0"
       "789"},
  };
  for (const TCase& c : cases) EXPECT_EQ(GroupedDigits(c.Count, c.Grouping), c.Text) << c.Count;
}

}  // namespace
