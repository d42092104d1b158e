// The time column's rules on tables of µs fields, without a file.

#include "viewer/time_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t W = MicrosecondsWrap;

TEST(TimeRules, a_step_is_the_difference_modulo_the_wrap) {
  struct TCase {
    std::uint32_t from, to, step;
  };
  for (const TCase& c : std::vector<TCase>{
           {0, 10, 10}, {100, 100, 0}, {W - 5, 5, 10}, {W - 1, 0, 1}, {100, 99, W - 1}, {0, W - 1, W - 1}}) {
    EXPECT_EQ(MicrosecondStep(c.from, c.to), c.step) << c.from << " to " << c.to;
    EXPECT_EQ(UnwrapTicks(1000, c.from, c.to), 1000 + std::uint64_t{c.step} * 32) << c.from << " to " << c.to;
  }
}

TEST(TimeRules, a_step_of_half_the_wrap_or_more_may_go_back) {
  EXPECT_FALSE(StepMayGoBack(0));
  EXPECT_FALSE(StepMayGoBack(W / 2 - 1));
  EXPECT_TRUE(StepMayGoBack(W / 2));
  EXPECT_TRUE(StepMayGoBack(W - 1));
}

TEST(TimeRules, the_gap_limit_is_four_average_steps_and_2_us) {
  struct TCase {
    std::uint64_t spanMicroseconds, records, limit;
  };
  for (const TCase& c : std::vector<TCase>{{1000, 100, 42}, {0, 1, 2}, {10, 1, 42}, {1, 3, 3}, {999, 1000, 5}}) {
    EXPECT_EQ(GapLimit(c.spanMicroseconds * 32, c.records), c.limit) << c.spanMicroseconds << "/" << c.records;
  }
}

TEST(TimeRules, a_gap_is_named_by_its_length_or_both_ways) {
  EXPECT_EQ(StepProblem(100, 600), "a gap of 0.000500 s in the time (from 100 \xB5s to 600 \xB5s)");
  EXPECT_EQ(StepProblem(W - 1'000'000, 2'500'000),
            "a gap of 3.500000 s in the time (from 133217728 \xB5s to 2500000 \xB5s)");
  EXPECT_EQ(StepProblem(990000, 101000000),
            "the time goes back, or skips more than 67 s (from 990000 \xB5s to 101000000 \xB5s)");
  EXPECT_EQ(StepProblem(1020, 1015), "the time goes back, or skips more than 67 s (from 1020 \xB5s to 1015 \xB5s)");
}

struct TRunCase {
  const char* name;
  std::vector<std::uint32_t> fields;
  std::vector<std::uint64_t> microseconds;  // unwrapped
  std::vector<std::size_t> gaps;            // the records a gap leads to
};

TEST(TimeRules, a_run_unwraps_its_fields_and_names_its_gaps) {
  const std::vector<TRunCase> cases = {
      {"steady", {0, 10, 20, 30}, {0, 10, 20, 30}, {}},
      {"a gap, then on", {0, 10, 20, 30, 40, 1000, 1010}, {0, 10, 20, 30, 40, 1000, 1010}, {5}},
      {"across the wrap", {W - 10, W - 5, 0, 5}, {W - 10, W - 5, W, W + 5}, {}},
      {"a step back is a gap forward", {1000, 1010, 1020, 1015}, {1000, 1010, 1020, 1020 + W - 5}, {3}},
      // Steps of 0 and 1 µs at high rates: 2 µs is no gap.
      {"equal fields", {5, 5, 5, 5, 6, 8}, {5, 5, 5, 5, 6, 8}, {}},
      {"the first record sets no limit", {7, 900}, {7, 900}, {}},
  };
  for (const TRunCase& c : cases) {
    TRunTime time(16384);
    std::vector<std::uint64_t> microseconds;
    std::vector<std::size_t> gaps;
    for (std::size_t k = 0; k < c.fields.size(); ++k) {
      if (time.Next(c.fields[k]) == TRunTime::TStep::Gap) {
        gaps.push_back(k);
        EXPECT_EQ(time.LastMicroseconds(), c.fields[k - 1]) << c.name;
        time.Advance(c.fields[k]);
      }
      EXPECT_EQ(time.Records(), k + 1) << c.name;
      microseconds.push_back(time.Tick() / 32);
    }
    EXPECT_EQ(microseconds, c.microseconds) << c.name;
    EXPECT_EQ(gaps, c.gaps) << c.name;
  }
}

TEST(TimeRules, the_limit_is_looked_at_again_as_the_run_slows) {
  // 10 µs steps, then 100 µs steps: each of these is a gap until the limit,
  // looked at again at the next power of two, has grown past it.
  TRunTime time(16384);
  std::uint32_t field = 0;
  for (int k = 0; k < 64; ++k)
    ASSERT_EQ(time.Next(field = 10 * static_cast<std::uint32_t>(k)), TRunTime::TStep::Forward);
  std::vector<int> gaps;
  for (int k = 64; k < 200; ++k) {
    if (time.Next(field += 100) == TRunTime::TStep::Gap) {
      gaps.push_back(k);
      time.Advance(field);
    }
  }
  // Record 128 is still held to the old limit; the one looked at after it
  // holds steps of 100 µs.
  std::vector<int> expected;
  for (int k = 64; k <= 128; ++k) expected.push_back(k);
  EXPECT_EQ(gaps, expected);
}

}  // namespace
