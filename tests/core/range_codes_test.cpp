/*
 * Checks the conversion of counts to volts, the storage of the range codes and the reading of a
 * range from text or a list item. CountsToVolts is compared with the range formula for every count
 * of codes 0 to 7, and the higher codes are then compared with their low three bits. Voltages are
 * compared with plain equality, because each expected value is exact in a double.
 */
#include "core/range_codes.h"
#include "core/sample_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// The ranges' formulas, volts = (Multiplier * count - Offset * 65536) / 65536.
struct TRangeFormula {
  std::int64_t Multiplier;
  std::int64_t Offset;
};
// Indexed by range code. Even codes start at 0 V, while odd ones are centred on it: {20, 10} runs
// from -10 V to one step below 10 V.
constexpr TRangeFormula Formulas[8] = {{10, 0}, {20, 10}, {5, 0}, {10, 5}, {2, 0}, {4, 2}, {1, 0}, {2, 1}};

double FormulaVolts(std::uint32_t count, int code) {
  const TRangeFormula& f = Formulas[code];
  // Exact, with no rounding to allow for: the numerator is at most 655360 in magnitude and ldexp
  // changes only the exponent. Count 0xFFFF with code 1 gives 655340 / 65536 = 9.99969482421875.
  return std::ldexp(static_cast<double>(f.Multiplier * count - f.Offset * 65536), -16);
}

TEST(CountsToVolts, equals_the_range_formula_exactly_for_every_count_and_code) {
  for (int code = 0; code < 8; ++code) {
    for (std::uint32_t count = 0; count <= 0xFFFF; ++count) {
      const double volts = CountsToVolts(static_cast<std::uint16_t>(count), static_cast<RangeCode>(code));
      ASSERT_EQ(volts, FormulaVolts(count, code)) << "code " << code << " count " << count;
      // Negative zero compares equal to zero, so the check above would miss it. Count 0x8000 of
      // the odd codes is where a zero arises from a subtraction.
      ASSERT_FALSE(volts == 0 && std::signbit(volts)) << "negative zero, code " << code;
    }
  }
}

TEST(CountsToVolts, codes_above_seven_convert_as_their_three_low_bits) {
  for (int code = 8; code <= 0xFF; ++code) {
    // Codes 0xF8 to 0xFF are tried with every count. The others take each 97th count, which
    // shortens the run.
    for (std::uint32_t count = 0; count <= 0xFFFF; count += (code >= 0xF8 ? 1 : 97)) {
      const auto c = static_cast<std::uint16_t>(count);
      ASSERT_EQ(CountsToVolts(c, static_cast<RangeCode>(code)), CountsToVolts(c, static_cast<RangeCode>(code & 7)))
          << "code " << code << " count " << count;
    }
  }
}

TEST(CountsToVolts, range_table_edges) {
  struct TCase {
    RangeCode Code;
    std::uint16_t Count;
    double Volts;
  };
  // Bottom, middle and top of each range. The top count stays one step short of the full range:
  // code 2 ends at 5 - 5/65536 = 4.9999237060546875.
  const TCase cases[] = {
      {0, 0, 0},
      {0, 0x8000, 5},
      {0, 0xFFFF, 9.999847412109375},
      {1, 0, -10},
      {1, 0x8000, 0},
      {1, 0xFFFF, 9.99969482421875},
      {2, 0, 0},
      {2, 0x8000, 2.5},
      {2, 0xFFFF, 4.9999237060546875},
      {3, 0, -5},
      {3, 0x8000, 0},
      {3, 0xFFFF, 4.999847412109375},
      {4, 0, 0},
      {4, 0x8000, 1},
      {4, 0xFFFF, 1.999969482421875},
      {5, 0, -2},
      {5, 0x8000, 0},
      {5, 0xFFFF, 1.99993896484375},
      {6, 0, 0},
      {6, 0x8000, 0.5},
      {6, 0xFFFF, 0.9999847412109375},
      {7, 0, -1},
      {7, 0x8000, 0},
      {7, 0xFFFF, 0.999969482421875},
      {7, 0x7FFF, -0.000030517578125},
      {7, 0x8001, 0.000030517578125},
      {6, 1, 0.0000152587890625},
      {0xFF, 0, -1},
  };
  for (const TCase& c : cases) {
    const double volts = CountsToVolts(c.Count, c.Code);
    EXPECT_EQ(volts, c.Volts) << "code " << int(c.Code) << " count " << c.Count;
    EXPECT_FALSE(std::signbit(volts) && volts == 0) << "code " << int(c.Code);
  }
}

TEST(RangeCodes, is_a_two_byte_block_of_zeros_at_program_start) {
  const TSampleState state;
  // Bound by reference so that the size and addresses below are those of the member itself. The
  // two codes must be adjacent single bytes.
  const auto& RangeCodes = state.RangeCodes;
  EXPECT_EQ(sizeof(RangeCodes), 2u);
  EXPECT_EQ(RangeCodes[0], 0);
  EXPECT_EQ(RangeCodes[1], 0);
  EXPECT_EQ(
      reinterpret_cast<const unsigned char*>(&RangeCodes[1]) - reinterpret_cast<const unsigned char*>(&RangeCodes[0]),
      1);
}

}  // namespace

namespace {

struct TParseCase {
  std::string_view text;
  // Empty when the text must be refused.
  std::optional<int> code;
};

class ParseRange_ : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseRange_, names_a_code_by_digit_or_caption) {
  const std::optional<RangeCode> code = ParseRange(GetParam().text);
  // Rebuilt over int to match the table's type, with a refusal staying empty.
  const std::optional<int> got = code ? std::optional<int>(*code) : std::nullopt;
  EXPECT_EQ(got, GetParam().code);
}

// A digit must stand alone, without a leading zero or space. A caption takes V in either case, and
// a range around zero needs its sign as +- or as the UTF-8 plus-minus character. That character's
// literals are split because the digit after \xB1 would otherwise extend the escape.
INSTANTIATE_TEST_SUITE_P(
    RangeCodes, ParseRange_,
    testing::Values(TParseCase{"0", 0}, TParseCase{"7", 7}, TParseCase{"8", std::nullopt},
                    TParseCase{"01", std::nullopt}, TParseCase{" 1", std::nullopt}, TParseCase{"0-10V", 0},
                    TParseCase{"\xC2\xB1"
                               "10V",
                               1},
                    TParseCase{"+-10V", 1}, TParseCase{"+-10v", 1}, TParseCase{"0-5v", 2}, TParseCase{"+-5V", 3},
                    TParseCase{"\xC2\xB1"
                               "5V",
                               3},
                    TParseCase{"0-2V", 4}, TParseCase{"+-2V", 5}, TParseCase{"0-1v", 6}, TParseCase{"+-1V", 7},
                    // The caption's own byte (Windows-1252) is no UTF-8.
                    TParseCase{"\xB1"
                               "5V",
                               std::nullopt},
                    TParseCase{"-+5V", std::nullopt}, TParseCase{"+-+-5V", std::nullopt},
                    TParseCase{"10V", std::nullopt}, TParseCase{"-10V", std::nullopt}, TParseCase{"5V", std::nullopt},
                    TParseCase{"\xC2\xB1"
                               "3V",
                               std::nullopt},
                    TParseCase{"", std::nullopt}));

TEST(RangeCodeOfItem, is_the_item_index_and_no_item_reads_as_code_seven) {
  for (int item = 0; item < 8; ++item) EXPECT_EQ(RangeCodeOfItem(item), item);
  // With no item selected the index is -1, whose low bits are all set. CountsToVolts looks at only
  // those three bits, so such a code converts as range 7.
  EXPECT_EQ(RangeCodeOfItem(-1) & 7, 7);
}

}  // namespace
