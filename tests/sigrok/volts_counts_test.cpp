/*
 * Checks that VoltsToCount undoes CountsToVolts, rounds to the nearest 16-bit count, and clips
 * what lies outside a range to its lowest or highest count, with a flag to say so.
 */
#include "sigrok/volts_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using sigrok::VoltsToCount;

TEST(VoltsToCount, gives_back_every_count_of_every_range) {
  // count is an int because a 16-bit counter would wrap from 0xFFFF to 0 and never end the inner
  // loop.
  for (int code = 0; code < 8; ++code)
    for (int count = 0; count <= 0xFFFF; ++count) {
      const double volts = CountsToVolts(static_cast<std::uint16_t>(count), static_cast<RangeCode>(code));
      const auto back = VoltsToCount(volts, static_cast<RangeCode>(code));
      // ASSERT stops at the first mismatch; 8 codes of 65,536 counts could otherwise report
      // 524,288 failures.
      ASSERT_EQ(back.FValue, count) << "code " << code;
      ASSERT_FALSE(back.FClipped);
    }
}

TEST(VoltsToCount, rounds_to_the_nearest_count) {
  const double step = 10.0 / 65536;  // 0-10V
  EXPECT_EQ(VoltsToCount(100 * step + 0.49 * step, 0).FValue, 100);
  EXPECT_EQ(VoltsToCount(100 * step + 0.51 * step, 0).FValue, 101);
}

struct TClip {
  double FVolts;
  RangeCode FCode;
  std::uint16_t FCount;
};

class VoltsToCountClips : public testing::TestWithParam<TClip> {};

TEST_P(VoltsToCountClips, at_the_rails_and_counts_it) {
  const auto result = VoltsToCount(GetParam().FVolts, GetParam().FCode);
  EXPECT_EQ(result.FValue, GetParam().FCount);
  EXPECT_TRUE(result.FClipped);
}

// NaN compares false with every bound, so it has a case of its own: it must come out as 0xFFFF and
// clipped.
INSTANTIATE_TEST_SUITE_P(Cases, VoltsToCountClips,
                         testing::Values(TClip{-0.01, 2, 0}, TClip{5.0, 2, 0xFFFF}, TClip{-10.01, 1, 0},
                                         TClip{12.0, 1, 0xFFFF}, TClip{std::nan(""), 1, 0xFFFF},
                                         TClip{std::numeric_limits<double>::infinity(), 0, 0xFFFF},
                                         TClip{-std::numeric_limits<double>::infinity(), 7, 0}));

}  // namespace
