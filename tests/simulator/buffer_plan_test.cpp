#include "simulator/buffer_plan.h"

#include <gtest/gtest.h>

#include <limits>

#include "simulator/byte_stream.h"

namespace simulator {
namespace {

constexpr std::int64_t kStart = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kFlush = 100 * kMs;
constexpr std::uint64_t kEndless = ByteStream::kEndless;

struct TPlanCase {
  const char* name;
  std::uint64_t length;
  std::uint32_t chunk;
  std::uint32_t rate;
  bool flushes;
  std::uint64_t number;
  std::uint64_t offset;
  std::uint32_t size;
  std::int64_t dueNs;  // after kStart
};

void PrintTo(const TPlanCase& c, std::ostream* os) { *os << c.name; }

class PlannedBuffer : public testing::TestWithParam<TPlanCase> {};

TEST_P(PlannedBuffer, is_handed_over_when_full_or_when_its_first_record_is_the_flush_time_old) {
  const TPlanCase& c = GetParam();
  BufferPlan plan(c.length, c.chunk, Pacer(c.rate, kStart), kFlush);
  EXPECT_EQ(plan.Flushes(), c.flushes);
  const BufferPlan::Buffer buffer = plan.At(c.number);
  EXPECT_EQ(buffer.offset, c.offset);
  EXPECT_EQ(buffer.size, c.size);
  const std::int64_t due = c.dueNs == std::numeric_limits<std::int64_t>::max() ? c.dueNs : kStart + c.dueNs;
  EXPECT_EQ(buffer.dueNs, due);
}

INSTANTIATE_TEST_SUITE_P(
    BufferPlan, PlannedBuffer,
    testing::Values(
        // 1,000 records/s: 2,048 records would take 2 s; 101 records are due 100 ms after the first.
        TPlanCase{"slow_first", kEndless, 16384, 1000, true, 0, 0, 808, 101 * kMs},
        TPlanCase{"slow_next_begins_after_the_last", kEndless, 16384, 1000, true, 2, 1616, 808, 303 * kMs},
        // Just too slow to fill 2,048 records in 100 ms.
        TPlanCase{"nearly_fast_enough", kEndless, 16384, 20000, true, 0, 0, 16008, 100 * kMs + 50'000},
        TPlanCase{"nearly_fast_enough_next", kEndless, 16384, 20000, true, 1, 16008, 16008, 200 * kMs + 100'000},
        // Fast enough never to flush: whole chunks, as before.
        TPlanCase{"just_fast_enough", kEndless, 16384, 20480, false, 1, 16384, 16384, 200 * kMs},
        TPlanCase{"fast", kEndless, 16384, 100000, false, 3, 3 * 16384, 16384, 81'920'000},
        // Buffers of one byte: a record's eight are all due when it is, full.
        TPlanCase{"bytes_of_one_record", kEndless, 1, 5, true, 7, 7, 1, 200 * kMs},
        TPlanCase{"bytes_of_the_next_record", kEndless, 1, 5, true, 8, 8, 1, 400 * kMs},
        // A replayed file of two records and a short third, one record a second.
        TPlanCase{"replay_flushed", 21, 16, 1, true, 1, 8, 8, 2100 * kMs},
        TPlanCase{"replay_short_last", 21, 16, 1, true, 2, 16, 5, 3000 * kMs},
        TPlanCase{"replay_past_the_end", 21, 16, 1, true, 3, 21, 0, std::numeric_limits<std::int64_t>::max()}),
    [](const testing::TestParamInfo<TPlanCase>& planned) { return planned.param.name; });

TEST(BufferPlan, forgetting_buffers_never_changes_where_the_later_ones_lie) {
  BufferPlan kept(kEndless, 16384, Pacer(1000, kStart), kFlush);
  BufferPlan forgetful(kEndless, 16384, Pacer(1000, kStart), kFlush);
  forgetful.At(1);
  forgetful.Forget(1);  // one kept
  forgetful.Forget(5);  // and three never worked out
  for (std::uint64_t n = 5; n < 9; ++n) {
    EXPECT_EQ(forgetful.At(n).offset, kept.At(n).offset) << n;
    EXPECT_EQ(forgetful.At(n).dueNs, kept.At(n).dueNs) << n;
  }
}

TEST(BufferPlan, without_a_flush_time_or_a_pace_buffers_are_whole_chunks) {
  BufferPlan unflushed(kEndless, 16384, Pacer(1000, kStart), std::nullopt);
  EXPECT_FALSE(unflushed.Flushes());
  EXPECT_EQ(unflushed.At(0).size, 16384u);
  EXPECT_EQ(unflushed.At(0).dueNs, kStart + 2048 * kMs);
  BufferPlan unpaced(100, 16, std::nullopt, kFlush);
  EXPECT_FALSE(unpaced.Flushes());
  EXPECT_EQ(unpaced.At(6).offset, 96u);
  EXPECT_EQ(unpaced.At(6).size, 4u);
}

}  // namespace
}  // namespace simulator
