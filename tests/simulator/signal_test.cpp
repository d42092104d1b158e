/*
 * Checks the two steps from a configured signal to a sample count: VoltsAt gives a shape's volts
 * at a record number, and VoltsToCounts turns volts into a 16-bit count under a range code. The
 * latter is held against fixed cases and against Volts, the reverse conversion written out here.
 * Shapes are checked at records whose phase is a simple fraction of a period, noise by its
 * statistics.
 */
#include "simulator/signal.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace simulator {
namespace {

// The program's reading of a count under a range code, from the range table.
double Volts(std::uint16_t count, std::uint8_t code) {
  // A clear bit 1 doubles the span and a clear bit 2 multiplies it by 5: code 0 gives 10, code 2
  // gives 5, code 4 gives 2, code 6 gives 1. Bit 0 makes the range bipolar, so code 7 reads 0x8001
  // as 2 * 32769 / 65536 - 1, or 1/32768 V.
  const double span = (code & 2 ? 1 : 2) * (code & 4 ? 1 : 5);
  return code & 1 ? 2 * span * count / 65536 - span : span * count / 65536;
}

struct CountCase {
  double volts;
  std::uint8_t code;
  std::uint16_t count;
};

class VoltsToCountsCase : public testing::TestWithParam<CountCase> {};

TEST_P(VoltsToCountsCase, reads_the_configured_range_and_clips_at_the_rails) {
  EXPECT_EQ(VoltsToCounts(GetParam().volts, GetParam().code), GetParam().count);
}

// 0.5 V under 0xFF is (0.5 + 1) / 2 * 65536 = 0xC000. The last two cases lie on either side of
// half a "0-1V" step of 1/65536 V, so they pin rounding to the nearest count.
INSTANTIATE_TEST_SUITE_P(Ranges, VoltsToCountsCase,
                         testing::Values(CountCase{2.5, 2, 0x8000},  // "0-5V": mid-scale
                                         CountCase{2.5, 4, 0xFFFF},  // "0-2V": above full scale
                                         CountCase{10, 0, 0xFFFF},   // full scale itself is one count too many
                                         CountCase{-0.1, 0, 0},      // below a unipolar range
                                         CountCase{-10, 1, 0},       // "±10V" negative full scale
                                         CountCase{-11, 1, 0},       //   and beyond it
                                         CountCase{0, 3, 0x8000},    // bipolar zero
                                         CountCase{0.000030517578125, 7, 0x8001},
                                         CountCase{-0.000030517578125, 7, 0x7FFF},
                                         CountCase{0.5, 0xFF, 0xC000},  // only the three low bits count: "±1V"
                                         CountCase{0.5, 0x0E, 0x8000},  //   "0-1V"
                                         CountCase{0.0000152587890625 * 0.49, 6, 0},
                                         CountCase{0.0000152587890625 * 0.51, 6, 1}));

TEST(VoltsToCounts, inverts_the_programs_conversion_for_every_count_and_code) {
  for (int code = 0; code < 8; ++code) {
    const auto rangeCode = static_cast<std::uint8_t>(code);
    // An int counter, since a 16-bit one would wrap from 0xFFFF to 0 and never end the loop.
    // Equality can be demanded because each voltage is exact in a double.
    for (int count = 0; count <= 0xFFFF; ++count) {
      const auto counts = static_cast<std::uint16_t>(count);
      ASSERT_EQ(VoltsToCounts(Volts(counts, rangeCode), rangeCode), count) << "code " << code;
    }
  }
}

TEST(VoltsAt, follows_each_shape_over_a_period) {
  const std::uint32_t rate = 1000;
  const Signal sine = Sine{2, 10, 1};  // 100 records per period
  EXPECT_DOUBLE_EQ(VoltsAt(sine, 0, rate), 1);
  EXPECT_DOUBLE_EQ(VoltsAt(sine, 25, rate), 3);
  EXPECT_DOUBLE_EQ(VoltsAt(sine, 75, rate), -1);
  const Signal triangle = Triangle{-1, 3, 10};
  EXPECT_DOUBLE_EQ(VoltsAt(triangle, 0, rate), -1);
  EXPECT_DOUBLE_EQ(VoltsAt(triangle, 25, rate), 1);
  EXPECT_DOUBLE_EQ(VoltsAt(triangle, 50, rate), 3);
  EXPECT_DOUBLE_EQ(VoltsAt(triangle, 75, rate), 1);
  EXPECT_DOUBLE_EQ(VoltsAt(triangle, 100, rate), -1);
  EXPECT_EQ(VoltsAt(Dc{-4.25}, 12345, rate), -4.25);
  const Signal square = Square{-1, 3, 10};
  EXPECT_EQ(VoltsAt(square, 0, rate), 3);
  EXPECT_EQ(VoltsAt(square, 49, rate), 3);
  EXPECT_EQ(VoltsAt(square, 50, rate), -1);
  EXPECT_EQ(VoltsAt(square, 99, rate), -1);
  EXPECT_EQ(VoltsAt(square, 100, rate), 3);
  const Signal sawtooth = Sawtooth{-1, 3, 10};
  EXPECT_DOUBLE_EQ(VoltsAt(sawtooth, 0, rate), -1);
  EXPECT_DOUBLE_EQ(VoltsAt(sawtooth, 25, rate), 0);
  EXPECT_DOUBLE_EQ(VoltsAt(sawtooth, 75, rate), 2);
  EXPECT_DOUBLE_EQ(VoltsAt(sawtooth, 100, rate), -1);
}

TEST(VoltsAt, noise_is_uniform_within_its_amplitude_and_depends_on_seed_and_record_only) {
  const Signal noise = Noise{2, 1, 5};
  double low = 10, high = -10, sum = 0;
  int quarters[4] = {};
  constexpr int kRecords = 200000;
  for (std::uint64_t k = 0; k < kRecords; ++k) {
    const double v = VoltsAt(noise, k, 1000);
    low = std::min(low, v);
    high = std::max(high, v);
    sum += v;
    // Amplitude 2 around 1 V spans [-1, 3), four quarters of 1 V; min keeps the index inside the
    // array should a value reach 3.
    ++quarters[std::min(3, static_cast<int>((v + 1) / 1))];
  }
  EXPECT_GE(low, -1);
  EXPECT_LT(high, 3);
  EXPECT_NEAR(sum / kRecords, 1, 0.01);
  for (int count : quarters) EXPECT_NEAR(count, kRecords / 4, kRecords / 100);
  // The same record gives the same value at any rate; seeds and records differ.
  EXPECT_EQ(VoltsAt(noise, 123456, 7), VoltsAt(Noise{2, 1, 5}, 123456, 100000));
  EXPECT_NE(VoltsAt(noise, 123456, 7), VoltsAt(Noise{2, 1, 6}, 123456, 7));
  EXPECT_NE(VoltsAt(noise, 123456, 7), VoltsAt(noise, 123457, 7));
  // Successive records are not correlated.
  double products = 0;
  for (std::uint64_t k = 0; k < kRecords; ++k) products += NoiseAt(5, k) * NoiseAt(5, k + 1);
  EXPECT_NEAR(products / kRecords, 0, 0.01);
}

TEST(VoltsAt, keeps_the_phase_after_a_month_of_records) {
  const std::uint32_t rate = 100000;
  // Widened before multiplying, as 267840000000 records do not fit in 32 bits. The month holds
  // whole periods of both signals, so rate / 4 more records reach the 1 Hz sine's peak, 1 + 2, and
  // rate more the 0.5 Hz triangle's.
  const std::uint64_t month = std::uint64_t{rate} * 86400 * 31;
  EXPECT_NEAR(VoltsAt(Sine{2, 1, 1}, month + rate / 4, rate), 3, 1e-9);
  EXPECT_NEAR(VoltsAt(Triangle{0, 1, 0.5}, month + rate, rate), 1, 1e-9);
}

}  // namespace
}  // namespace simulator
