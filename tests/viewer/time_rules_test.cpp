// The time column's rules on tables of µs fields, without a file.

#include "viewer/time_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/// Each record's tick, and the records a gap leads to: the rules written
/// out plainly, a record at a time, as the reference.
void TakeOneByOne(const std::vector<std::uint32_t>& fields, std::uint64_t renewEvery, std::vector<std::uint64_t>& ticks,
                  std::vector<std::size_t>& gaps) {
  std::uint64_t tick = 0, start = 0, limit = ~std::uint64_t{0};
  std::uint32_t last = 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k == 0) {
      tick = start = std::uint64_t{fields[0]} * 32;
    } else {
      const std::uint32_t step = MicrosecondStep(last, fields[k]);
      if (step > limit) gaps.push_back(k);
      tick += std::uint64_t{step} * 32;
      // Looked at again at every power of two records and every renewEvery.
      if ((k & (k - 1)) == 0 || k % renewEvery == 0) limit = GapLimit(tick - start, k);
    }
    last = fields[k];
    ticks.push_back(tick);
  }
}

/// The same through TRunTime, `batch` fields at a time through Take() (as
/// the scan takes a chunk's lines), or one at a time through Next() for a
/// batch of 0; checks what a gap leaves for naming it.
void TakeInBatches(const std::vector<std::uint32_t>& fields, std::uint64_t renewEvery, std::size_t batch,
                   std::vector<std::uint64_t>& ticks, std::vector<std::size_t>& gaps) {
  TRunTime time(renewEvery);
  ticks.assign(fields.size(), 0);
  if (batch == 0) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (time.Next(fields[k]) == TRunTime::TStep::Gap) {
        gaps.push_back(k);
        time.Advance(fields[k]);
      }
      ticks[k] = time.Tick();
    }
    return;
  }
  for (std::size_t from = 0; from < fields.size(); from += batch) {
    const std::size_t count = std::min(batch, fields.size() - from);
    for (std::size_t done = 0; (done += time.Take(&fields[from + done], &ticks[from + done], count - done)) < count;
         ++done) {
      gaps.push_back(from + done);
      EXPECT_EQ(time.LastMicroseconds(), fields[from + done - 1]);
      time.Advance(fields[from + done]);
      ticks[from + done] = time.Tick();
    }
    EXPECT_EQ(time.Records(), from + count);
  }
}

TEST(TimeRules, taking_a_batch_of_fields_is_taking_them_one_by_one) {
  // Steady steps with a step back, a wrap, equal fields, gaps that are and
  // are not gaps once the limit has been looked at again, a gap first in a
  // batch and last in one.
  std::vector<std::uint32_t> fields;
  std::uint32_t field = W - 3000;
  for (int k = 0; k < 3000; ++k) {
    const int at = k % 500;
    if (at == 17)
      field += 0;  // equal fields
    else if (at == 211)
      field += 400;  // a gap of 40 steps
    else if (at == 256)
      field += 45;  // just past the limit at first
    else if (k >= 1000 && k < 1200)
      field += 50;  // the run slows
    else if (k == 2990)
      field -= 7;  // a step back: a gap forward, and
                   // from then on a long average step
    else
      field += 10;
    fields.push_back(field & (W - 1));  // across the wrap
  }
  for (const std::uint64_t renewEvery : {std::uint64_t{5}, std::uint64_t{64}, std::uint64_t{16384}}) {
    std::vector<std::uint64_t> ticks;
    std::vector<std::size_t> gaps;
    TakeOneByOne(fields, renewEvery, ticks, gaps);
    ASSERT_FALSE(gaps.empty());
    for (const std::size_t batch : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{99},
                                    std::size_t{100}, std::size_t{1024}, fields.size()}) {
      std::vector<std::uint64_t> batchTicks;
      std::vector<std::size_t> batchGaps;
      TakeInBatches(fields, renewEvery, batch, batchTicks, batchGaps);
      EXPECT_EQ(batchTicks, ticks) << "batches of " << batch << ", renewed every " << renewEvery;
      EXPECT_EQ(batchGaps, gaps) << "batches of " << batch << ", renewed every " << renewEvery;
    }
  }
}

TEST(TimeRules, a_batch_stops_at_its_first_gap_and_goes_on_after_it) {
  TRunTime time(16384);
  const std::vector<std::uint32_t> fields = {100, 110, 120, 130, 900, 910, 5, 15};
  std::vector<std::uint64_t> ticks(fields.size());
  EXPECT_EQ(time.Take(fields.data(), ticks.data(), fields.size()), 4u);
  EXPECT_EQ(time.LastMicroseconds(), 130u);
  EXPECT_EQ(time.Records(), 4u);
  time.Advance(900);
  EXPECT_EQ(time.Take(&fields[5], &ticks[5], 3), 1u);  // 910 to 5 goes back
  EXPECT_EQ(time.Tick(), 910u * 32);
  EXPECT_EQ(time.Take(&fields[6], &ticks[6], 0), 0u);
}

}  // namespace
