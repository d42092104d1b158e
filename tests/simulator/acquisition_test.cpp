#include "simulator/acquisition.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace simulator {
namespace {

constexpr std::int64_t kStart = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;

std::vector<std::uint8_t> Generated(const RecordGenerator& g, std::uint64_t offset, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  ByteStream(g).Copy(offset, bytes);
  return bytes;
}

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

// A device that makes its buffers just before the program looks.
std::vector<std::uint8_t> Poll(Acquisition& a, std::int64_t now) {
  a.MakeDue(now);
  return Bytes(a.Poll(now));
}

bool Overrun(Acquisition& a, std::int64_t now) {
  a.MakeDue(now);
  return a.Overrun(now);
}

// Makes the next buffer there is to make by `now`; its number.
std::optional<std::uint64_t> MakeOne(Acquisition& a, std::int64_t now) {
  std::optional<Acquisition::Fill> fill = a.NextFill(now);
  if (!fill) return std::nullopt;
  const std::uint64_t number = fill->number;
  a.Make(*fill);
  a.Commit(std::move(*fill));
  return number;
}

const RecordGenerator kGenerator(DeviceSettings{}, {0, 0});

TEST(Acquisition, paces_buffers_by_the_clock) {
  Acquisition a(ByteStream(kGenerator), 800, 64, 100000, kStart);  // a buffer every millisecond
  EXPECT_TRUE(Poll(a, kStart).empty());
  EXPECT_TRUE(Poll(a, kStart + kMs - 1).empty());
  EXPECT_EQ(Poll(a, kStart + kMs), Generated(kGenerator, 0, 800));
  EXPECT_TRUE(Poll(a, kStart + kMs).empty());
  // Late polls catch up one buffer at a time, in order.
  EXPECT_EQ(Poll(a, kStart + 3 * kMs), Generated(kGenerator, 800, 800));
  EXPECT_EQ(Poll(a, kStart + 3 * kMs), Generated(kGenerator, 1600, 800));
  EXPECT_TRUE(Poll(a, kStart + 3 * kMs).empty());
  EXPECT_FALSE(Overrun(a, kStart + 3 * kMs));
}

constexpr std::int64_t kLead = Acquisition::kLeadNs;

TEST(Acquisition, makes_buffers_ahead_and_hands_them_over_when_due) {
  Acquisition a(ByteStream(kGenerator), 8000, 64, 100000, kStart);  // a buffer every 10 ms
  EXPECT_EQ(MakeOne(a, kStart), std::nullopt);
  // Buffer 0 is due at 10 ms: to be made a lead before, woken half a lead before.
  EXPECT_EQ(a.NextFillNs(), kStart + 10 * kMs - kLead / 2);
  EXPECT_EQ(MakeOne(a, kStart + 10 * kMs - kLead - 1), std::nullopt);
  EXPECT_EQ(MakeOne(a, kStart + 10 * kMs - kLead), 0u);
  EXPECT_EQ(MakeOne(a, kStart + 10 * kMs - kLead), std::nullopt);
  EXPECT_EQ(a.NextFillNs(), kStart + 20 * kMs - kLead / 2);
  EXPECT_TRUE(a.Poll(kStart + 10 * kMs - 1).empty());
  EXPECT_EQ(Bytes(a.Poll(kStart + 10 * kMs)), Generated(kGenerator, 0, 8000));
  EXPECT_TRUE(a.Poll(kStart + 10 * kMs).empty());
  // Due but not made yet: nothing.
  EXPECT_TRUE(a.Poll(kStart + 25 * kMs).empty());
  EXPECT_EQ(MakeOne(a, kStart + 25 * kMs), 1u);
  EXPECT_EQ(Bytes(a.Poll(kStart + 25 * kMs)), Generated(kGenerator, 8000, 8000));
}

TEST(Acquisition, a_buffer_made_late_by_more_than_half_the_rings_time_pauses_the_stream) {
  Acquisition a(ByteStream(kGenerator), 800, 64, 100000, kStart);  // a buffer every ms, a ring of 64 ms
  a.PauseWhenMadeLate();
  const std::int64_t late = kStart + 50 * kMs;  // the device runs first now, 49 ms after buffer 0 was due
  EXPECT_TRUE(a.Poll(late).empty());
  EXPECT_FALSE(a.Overrun(late));
  // Half the ring's time, 32 ms, is made at once; the stream pauses 17 ms.
  a.MakeDue(late);
  for (std::uint64_t n = 0; n <= 32; ++n) ASSERT_EQ(Bytes(a.Poll(late)), Generated(kGenerator, n * 800, 800));
  EXPECT_TRUE(a.Poll(late).empty());
  EXPECT_FALSE(a.Overrun(late));
  // From then on a program that takes its buffers in time never overruns.
  for (std::uint64_t n = 33; n < 200; ++n)
    ASSERT_EQ(Poll(a, late + static_cast<std::int64_t>(n - 32) * kMs), Generated(kGenerator, n * 800, 800));
  EXPECT_FALSE(a.Overrun(late + 168 * kMs));
}

TEST(Acquisition, a_program_late_in_taking_buffers_overruns_though_the_device_may_pause) {
  Acquisition a(ByteStream(kGenerator), 800, 4, 100000, kStart);  // a ring of 4 ms
  a.PauseWhenMadeLate();
  a.MakeDue(kStart);  // buffers 0 to 3, due within the lead: the ring is full
  EXPECT_EQ(Bytes(a.Poll(kStart + 4 * kMs + 9 * kMs / 10)), Generated(kGenerator, 0, 800));
  // Buffer 4 was due at 5 ms, but its place in the ring came free only now.
  EXPECT_EQ(MakeOne(a, kStart + 5 * kMs + kMs / 2), 4u);
  EXPECT_FALSE(a.Overrun(kStart + 5 * kMs + kMs / 2));
  EXPECT_TRUE(a.Overrun(kStart + 6 * kMs));  // five buffers waiting: the program was too late
}

TEST(Acquisition, rate_max_has_a_buffer_at_every_poll) {
  Acquisition a(ByteStream(kGenerator), 1021, 2, std::nullopt, kStart);
  for (std::uint64_t n = 0; n < 10; ++n) EXPECT_EQ(Poll(a, kStart), Generated(kGenerator, n * 1021, 1021));
  EXPECT_FALSE(Overrun(a, kStart + 1000 * kMs));
}

TEST(Acquisition, rate_max_makes_a_few_buffers_ahead_and_awaits_the_next_one) {
  Acquisition a(ByteStream(kGenerator), 1021, 64, std::nullopt, kStart);
  EXPECT_TRUE(a.Poll(kStart).empty());
  EXPECT_TRUE(a.Awaited());
  for (std::uint64_t n = 0; n < Acquisition::kAheadUnderMax; ++n) EXPECT_EQ(MakeOne(a, kStart), n);
  EXPECT_EQ(MakeOne(a, kStart), std::nullopt);
  EXPECT_EQ(a.NextFillNs(), std::nullopt);  // until the program takes one
  EXPECT_EQ(Bytes(a.Poll(kStart)), Generated(kGenerator, 0, 1021));
  EXPECT_FALSE(a.Awaited());
  EXPECT_EQ(MakeOne(a, kStart), Acquisition::kAheadUnderMax);
}

TEST(Acquisition, replays_a_paced_file_once_then_has_no_more) {
  std::string file(21, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i);
  Acquisition a(ByteStream(file), 16, 64, 1000, kStart);  // 8 bytes per millisecond
  EXPECT_TRUE(Poll(a, kStart + 1 * kMs).empty());
  EXPECT_EQ(Poll(a, kStart + 2 * kMs).size(), 16u);
  EXPECT_TRUE(Poll(a, kStart + 2 * kMs).empty());
  const auto tail = Poll(a, kStart + 3 * kMs);  // the third record is due: the file has ended
  EXPECT_EQ(tail, std::vector<std::uint8_t>(file.begin() + 16, file.end()));
  EXPECT_TRUE(Poll(a, kStart + 1000 * kMs).empty());
  EXPECT_FALSE(Overrun(a, kStart + 1000 * kMs));
  EXPECT_EQ(a.NextFillNs(), std::nullopt);  // nothing more to make, ever
}

TEST(Acquisition, the_short_last_buffer_of_a_replay_is_made_for_when_it_is_due) {
  Acquisition a(ByteStream(std::string(21, 'x')), 16, 64, 100, kStart);  // 8 bytes every 10 ms
  EXPECT_EQ(MakeOne(a, kStart), std::nullopt);
  EXPECT_EQ(a.NextFillNs(), kStart + 20 * kMs - kLead / 2);  // records 0 and 1
  EXPECT_EQ(MakeOne(a, kStart + 20 * kMs - kLead), 0u);
  EXPECT_EQ(a.NextFillNs(), kStart + 30 * kMs - kLead / 2);  // its third, short record
  EXPECT_EQ(MakeOne(a, kStart + 30 * kMs - kLead), 1u);
  EXPECT_EQ(a.NextFillNs(), std::nullopt);
}

TEST(Acquisition, overruns_when_not_polled_for_longer_than_the_ring_holds) {
  Acquisition kept(ByteStream(kGenerator), 800, 64, 100000, kStart);
  EXPECT_FALSE(Overrun(kept, kStart + 64 * kMs));
  Acquisition late(ByteStream(kGenerator), 800, 64, 100000, kStart);
  EXPECT_TRUE(Overrun(late, kStart + 65 * kMs));
  // What the ring held is still handed over, then nothing more.
  for (std::uint64_t n = 0; n < 64; ++n) ASSERT_EQ(Poll(late, kStart + 100 * kMs), Generated(kGenerator, n * 800, 800));
  EXPECT_TRUE(Poll(late, kStart + 200 * kMs).empty());
  EXPECT_EQ(late.NextFillNs(), std::nullopt);
}

TEST(Acquisition, clearing_drops_the_filled_buffers) {
  Acquisition a(ByteStream(kGenerator), 800, 64, 100000, kStart);
  a.MakeDue(kStart + 5 * kMs);
  a.ClearFilled(kStart + 10 * kMs);  // made or not
  EXPECT_TRUE(Poll(a, kStart + 10 * kMs).empty());
  EXPECT_EQ(Poll(a, kStart + 11 * kMs), Generated(kGenerator, 8000, 800));
}

TEST(Acquisition, a_buffer_cleared_while_it_is_made_is_dropped) {
  Acquisition a(ByteStream(kGenerator), 800, 64, 100000, kStart);
  std::optional<Acquisition::Fill> fill = a.NextFill(kStart + 3 * kMs);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->number, 0u);
  a.ClearFilled(kStart + 3 * kMs);  // buffers 0 to 2
  a.Make(*fill);
  a.Commit(std::move(*fill));
  EXPECT_EQ(MakeOne(a, kStart + 3 * kMs), 3u);
  EXPECT_EQ(Poll(a, kStart + 4 * kMs), Generated(kGenerator, 2400, 800));
}

// ---- A device too slow to fill a buffer in the flush time ----

// At 1,000 records/s a buffer of 2,048 records would take 2 s: record k is
// due at k + 1 ms, and each buffer holds the 101 records of 101 ms.
constexpr std::int64_t kFlushed = 101 * kMs;

TEST(Acquisition, a_slow_device_hands_over_a_part_filled_buffer_when_its_first_record_is_100_ms_old) {
  Acquisition a(ByteStream(kGenerator), 16384, 64, 1000, kStart);
  EXPECT_TRUE(Poll(a, kStart + kFlushed - 1).empty());
  EXPECT_EQ(Poll(a, kStart + kFlushed), Generated(kGenerator, 0, 808));
  EXPECT_TRUE(Poll(a, kStart + 2 * kFlushed - 1).empty());
  EXPECT_EQ(Poll(a, kStart + 2 * kFlushed), Generated(kGenerator, 808, 808));
  // Late polls catch up one buffer at a time, in order.
  EXPECT_EQ(Poll(a, kStart + 5 * kFlushed), Generated(kGenerator, 1616, 808));
  EXPECT_EQ(Poll(a, kStart + 5 * kFlushed), Generated(kGenerator, 2424, 808));
  EXPECT_EQ(Poll(a, kStart + 5 * kFlushed), Generated(kGenerator, 3232, 808));
  EXPECT_TRUE(Poll(a, kStart + 5 * kFlushed).empty());
  EXPECT_FALSE(Overrun(a, kStart + 5 * kFlushed));
}

TEST(Acquisition, without_a_flush_time_a_slow_device_hands_over_only_full_buffers) {
  Acquisition a(ByteStream(kGenerator), 16384, 64, 1000, kStart, std::nullopt);
  EXPECT_TRUE(Poll(a, kStart + 2048 * kMs - 1).empty());
  EXPECT_EQ(Poll(a, kStart + 2048 * kMs), Generated(kGenerator, 0, 16384));
}

TEST(Acquisition, a_part_filled_buffer_is_made_ahead_as_a_full_one_is) {
  Acquisition a(ByteStream(kGenerator), 16384, 64, 1000, kStart);
  EXPECT_EQ(a.NextFillNs(), kStart + kFlushed - kLead / 2);
  EXPECT_EQ(a.NextDueNs(), kStart + kFlushed);
  EXPECT_EQ(MakeOne(a, kStart + kFlushed - kLead - 1), std::nullopt);
  EXPECT_EQ(MakeOne(a, kStart + kFlushed - kLead), 0u);
  EXPECT_TRUE(a.Poll(kStart + kFlushed - 1).empty());
  EXPECT_EQ(Bytes(a.Poll(kStart + kFlushed)), Generated(kGenerator, 0, 808));
  EXPECT_EQ(a.NextDueNs(), kStart + 2 * kFlushed);
}

TEST(Acquisition, part_filled_buffers_overrun_the_ring_as_full_ones_do) {
  Acquisition kept(ByteStream(kGenerator), 16384, 4, 1000, kStart);
  EXPECT_FALSE(Overrun(kept, kStart + 4 * kFlushed));
  Acquisition late(ByteStream(kGenerator), 16384, 4, 1000, kStart);
  EXPECT_TRUE(Overrun(late, kStart + 5 * kFlushed));
  for (std::uint64_t n = 0; n < 4; ++n)
    ASSERT_EQ(Poll(late, kStart + 9 * kFlushed), Generated(kGenerator, n * 808, 808));
  EXPECT_TRUE(Poll(late, kStart + 9 * kFlushed).empty());
}

TEST(Acquisition, clearing_drops_the_part_filled_buffers_handed_over_by_then) {
  Acquisition a(ByteStream(kGenerator), 16384, 64, 1000, kStart);
  a.MakeDue(kStart + kFlushed);
  a.ClearFilled(kStart + 2 * kFlushed + kMs);  // buffers 0 and 1, made or not
  EXPECT_TRUE(Poll(a, kStart + 3 * kFlushed - 1).empty());
  EXPECT_EQ(Poll(a, kStart + 3 * kFlushed), Generated(kGenerator, 1616, 808));
}

TEST(Acquisition, a_slow_replay_hands_over_its_records_and_its_short_end) {
  std::string file(21, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i);
  Acquisition a(ByteStream(file), 16, 64, 1, kStart);  // a record a second
  EXPECT_EQ(Poll(a, kStart + 1100 * kMs), std::vector<std::uint8_t>(file.begin(), file.begin() + 8));
  EXPECT_EQ(Poll(a, kStart + 2100 * kMs), std::vector<std::uint8_t>(file.begin() + 8, file.begin() + 16));
  EXPECT_EQ(Poll(a, kStart + 3000 * kMs), std::vector<std::uint8_t>(file.begin() + 16, file.end()));
  EXPECT_TRUE(Poll(a, kStart + 9000 * kMs).empty());
  EXPECT_EQ(a.NextFillNs(), std::nullopt);
  EXPECT_EQ(a.NextDueNs(), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace simulator
