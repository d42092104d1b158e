#include "simulator/pacer.h"

#include <gtest/gtest.h>

namespace simulator {
namespace {

constexpr std::int64_t kStart = 5'000'000'000;  // any monotonic instant

TEST(Pacer, records_due_are_elapsed_time_times_rate_rounded_down) {
  const Pacer p(100000, kStart);
  EXPECT_EQ(p.RecordsDue(kStart - 1), 0u);
  EXPECT_EQ(p.RecordsDue(kStart), 0u);
  EXPECT_EQ(p.RecordsDue(kStart + 9'999), 0u);
  EXPECT_EQ(p.RecordsDue(kStart + 10'000), 1u);
  EXPECT_EQ(p.RecordsDue(kStart + 1'000'000'000), 100000u);
}

TEST(Pacer, does_not_drift_however_often_it_is_asked) {
  const Pacer p(3, kStart);  // 333.33 ms per record: rounding every step would drift
  for (std::int64_t t = kStart; t < kStart + 10'000'000'000; t += 1'000'001) p.RecordsDue(t);
  EXPECT_EQ(p.RecordsDue(kStart + 10'000'000'000), 30u);
  EXPECT_EQ(p.RecordsDue(kStart + 9'999'999'999), 29u);
  // A day at the highest rate stays exact.
  EXPECT_EQ(Pacer(32'000'000, kStart).RecordsDue(kStart + 86'400'000'000'000), 2'764'800'000'000u);
}

}  // namespace
}  // namespace simulator
