/*
 * Checks a pacer's conversion from an instant in nanoseconds to a count of records due, and the
 * inverse, against worked values and against each other.
 */
#include "simulator/pacer.h"

#include <gtest/gtest.h>

#include <limits>

namespace simulator {
namespace {

constexpr std::int64_t kStart = 5'000'000'000;  // any monotonic instant

TEST(Pacer, records_due_are_elapsed_time_times_rate_rounded_down) {
  const Pacer p(100000, kStart);
  EXPECT_EQ(p.RecordsDue(kStart - 1), 0u);
  EXPECT_EQ(p.RecordsDue(kStart), 0u);
  // At 100,000 records a second one record takes 10,000 ns, so 9,999 ns is 0.9999 of a record and
  // rounds down to 0.
  EXPECT_EQ(p.RecordsDue(kStart + 9'999), 0u);
  EXPECT_EQ(p.RecordsDue(kStart + 10'000), 1u);
  EXPECT_EQ(p.RecordsDue(kStart + 1'000'000'000), 100000u);
}

TEST(Pacer, does_not_drift_however_often_it_is_asked) {
  const Pacer p(3, kStart);  // 333.33 ms per record: rounding every step would drift
  // The results are dropped: the calls matter only because a pacer that accumulated rounded steps
  // would miss the exact counts below.
  for (std::int64_t t = kStart; t < kStart + 10'000'000'000; t += 1'000'001) p.RecordsDue(t);
  EXPECT_EQ(p.RecordsDue(kStart + 10'000'000'000), 30u);
  EXPECT_EQ(p.RecordsDue(kStart + 9'999'999'999), 29u);
  // A day at the highest rate stays exact.
  EXPECT_EQ(Pacer(32'000'000, kStart).RecordsDue(kStart + 86'400'000'000'000), 2'764'800'000'000u);
}

TEST(Pacer, instant_of_is_the_first_instant_by_which_the_records_are_due) {
  for (std::uint32_t rate : {1u, 3u, 100000u, 7777777u, 32000000u}) {
    const Pacer p(rate, kStart);
    for (std::uint64_t records : {0ull, 1ull, 2ull, 3ull, 1000ull, 123456789ull, 1ull << 40}) {
      const std::int64_t at = p.InstantOf(records);
      // At rate 1, 2^40 records take about 1.1e21 ns, more than 64 signed bits hold, so the result
      // saturates and cannot be converted back.
      if (at == std::numeric_limits<std::int64_t>::max()) continue;  // beyond any instant
      EXPECT_GE(p.RecordsDue(at), records) << rate << " " << records;
      // Zero records are due at every instant, so no earlier one has fewer.
      if (records > 0) {
        EXPECT_LT(p.RecordsDue(at - 1), records) << rate << " " << records;
      }
    }
  }
  EXPECT_EQ(Pacer(1, kStart).InstantOf(std::uint64_t{1} << 40), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Pacer(1, kStart).InstantOf(~std::uint64_t{0}), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace simulator
