/*
 * Feeds two channels' values to the assembler in pieces and checks the 8-byte records that come
 * out. Bytes 0-1 hold channel 0's count, bytes 2-3 channel 1's and bytes 4-7 the time field, low
 * byte first. Add takes values and emits records in one step, while Hold stores values that Pair
 * later turns into a limited number of records. Expected counts and times come from VoltsToCount
 * and TimeField, which makes the last suite's fixed TimeField results the anchor for the times.
 */
#include "sigrok/record_assembler.h"

#include <gtest/gtest.h>

#include <vector>

#include "sigrok/time_field.h"
#include "sigrok/volts_counts.h"

namespace {

using sigrok::TimeField;
using sigrok::TRecordAssembler;

// A step of 1 mV is more than six counts on a 0-10 V range (10 V / 65536 is about 0.15 mV), so a
// value that is lost or shifted by one index changes the count.
std::vector<double> Ramp(double first, std::size_t count) {
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = first + static_cast<double>(i) * 0.001;
  return values;
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  // The top byte is cast before the shift because it would otherwise be shifted as a signed int,
  // into the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(RecordAssembler, pairs_packets_of_any_size_and_order_by_sample_index) {
  // Channel 1 runs ahead, then channel 0 catches up in uneven pieces.
  const auto a = Ramp(0.0, 300);
  const auto b = Ramp(1.0, 300);
  TRecordAssembler assembler(1000, {0, 0});
  std::vector<std::uint8_t> out;
  // Values held for channels 0 and 1 go from 0/120 to 7/120, 207/120, 207/300 and 300/300, so each
  // channel is ahead at some point.
  assembler.Add(1, std::span(b).first(120), out);
  EXPECT_TRUE(out.empty());
  assembler.Add(0, std::span(a).first(7), out);
  assembler.Add(0, std::span(a).subspan(7, 200), out);
  assembler.Add(1, std::span(b).subspan(120), out);
  assembler.Add(0, std::span(a).subspan(207), out);
  ASSERT_EQ(out.size(), 300u * 8);
  for (std::size_t k = 0; k < 300; ++k) {
    const std::uint8_t* r = &out[8 * k];
    ASSERT_EQ(U16(r), sigrok::VoltsToCount(a[k], 0).FValue) << k;
    ASSERT_EQ(U16(r + 2), sigrok::VoltsToCount(b[k], 0).FValue) << k;
    ASSERT_EQ(U32(r + 4), TimeField(k, 1000)) << k;
  }
  EXPECT_EQ(assembler.Records(), 300u);
}

TEST(RecordAssembler, steps_the_time_field_as_the_formula_gives_it_across_the_wrap) {
  // None of these rates divides 32,000,000, so the step between records has a fraction that must
  // be carried along. The field wraps about every 134 s: 10,000 records at 3 per second last 3,333
  // s and cross the wrap many times.
  for (const std::uint64_t rate : {3u, 7u, 48000u, 300000u}) {
    TRecordAssembler assembler(rate, {0, 0});
    std::vector<std::uint8_t> out;
    const std::vector<double> values(10000, 1.0);
    assembler.Add(0, values, out);
    assembler.Add(1, values, out);
    for (std::size_t k = 0; k < values.size(); ++k) ASSERT_EQ(U32(&out[8 * k + 4]), TimeField(k, rate)) << rate;
  }
}

TEST(RecordAssembler, counts_clipped_values) {
  // Code 2 is 0-5 V, so -1.0 and 6.0 are clipped and 1.0 is not. Channel 1 gets no values, so
  // clipping is counted before any pairing.
  TRecordAssembler assembler(1000, {2, 2});
  std::vector<std::uint8_t> out;
  const std::vector<double> values = {-1.0, 1.0, 6.0};
  assembler.Add(0, values, out);
  EXPECT_EQ(assembler.Clipped(), 2u);
}

TEST(RecordAssembler, held_values_are_paired_no_more_than_asked_and_in_order) {
  // As a session file delivers them: one channel's whole recording first.
  const auto a = Ramp(0.0, 5000);
  const auto b = Ramp(1.0, 5000);
  TRecordAssembler assembler(1000, {0, 0});
  assembler.Hold(0, a);
  std::vector<std::uint8_t> out;
  assembler.Pair(100, out);
  EXPECT_TRUE(out.empty()) << "nothing to pair with yet";
  assembler.Hold(1, std::span(b).first(1500));
  EXPECT_EQ(assembler.Pairable(), 1500u);
  // The limits 0, 1 and 999 give 1,000 records; the limit of 2,000 then finds just 500 pairs left,
  // which makes 1,500.
  for (const std::uint64_t limit : {0u, 1u, 999u, 2000u}) assembler.Pair(limit, out);
  EXPECT_EQ(out.size(), 1500u * 8) << "no more than the values held";
  assembler.Hold(1, std::span(b).subspan(1500));
  // Channel 0 still holds 3,500 values from the first Hold, which pair with the 3,500 just added.
  assembler.Pair(UINT64_MAX, out);
  EXPECT_EQ(assembler.Pairable(), 0u);
  ASSERT_EQ(out.size(), 5000u * 8);
  for (std::size_t k = 0; k < 5000; ++k) {
    const std::uint8_t* r = &out[8 * k];
    ASSERT_EQ(U16(r), sigrok::VoltsToCount(a[k], 0).FValue) << k;
    ASSERT_EQ(U16(r + 2), sigrok::VoltsToCount(b[k], 0).FValue) << k;
    ASSERT_EQ(U32(r + 4), TimeField(k, 1000)) << k;
  }
  EXPECT_EQ(assembler.Records(), 5000u);
}

struct TTime {
  std::uint64_t FIndex;
  std::uint64_t FRate;
  std::uint32_t FTime;
};

class TimeFieldOf : public testing::TestWithParam<TTime> {};

// For the day-long case, 10^12 × 32,000,000 is 3.2 × 10^19 and does not fit in 64 bits, so
// multiplying first and dividing afterwards would give a wrong time. The last case is
// 4,294,976,000 ticks, which wraps to 8,704.
TEST_P(TimeFieldOf, is_the_exact_floor_modulo_2_32) {
  EXPECT_EQ(TimeField(GetParam().FIndex, GetParam().FRate), GetParam().FTime);
}

// 3 × 32e6 / 7 is 13714285.7; then a day-long run at 10 MHz, and a record
// just past the wrap at 1 MHz.
INSTANTIATE_TEST_SUITE_P(Cases, TimeFieldOf,
                         testing::Values(TTime{0, 100000, 0}, TTime{1, 100000, 320}, TTime{3, 7, 13714285},
                                         TTime{1'000'000'000'000ULL, 10'000'000,
                                               static_cast<std::uint32_t>(3'200'000'000'000ULL % (1ULL << 32))},
                                         TTime{134'218'000, 1'000'000,
                                               static_cast<std::uint32_t>(4'294'976'000ULL - (1ULL << 32))}));

}  // namespace
