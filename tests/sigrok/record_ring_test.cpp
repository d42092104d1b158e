/*
 * Drives the byte ring that passes records from a writer to a reader. Write stores a whole block
 * or refuses it, and Take hands over the oldest bytes in place, at most one buffer at a time,
 * while giving back the buffer from the previous Take. A refused block marks an overrun that
 * blocks later writes, and MarkEnded closes the ring without one. In both cases the bytes already
 * stored can still be taken before the ring reports its end.
 */
#include "sigrok/record_ring.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <numeric>
#include <vector>

namespace {

using sigrok::TRecordRing;

std::vector<std::uint8_t> Bytes(std::uint8_t first, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

std::vector<std::uint8_t> TakeAll(TRecordRing& ring) {
  std::vector<std::uint8_t> taken;
  // Each span is copied before the next Take, which frees its bytes for the writer. The last,
  // empty Take gives back the final buffer too.
  for (auto span = ring.Take(); !span.empty(); span = ring.Take()) taken.insert(taken.end(), span.begin(), span.end());
  return taken;
}

TEST(RecordRing, hands_over_in_order_across_the_wrap_in_buffers_of_at_most_the_size) {
  TRecordRing ring(32, 8);
  ASSERT_TRUE(ring.Write(Bytes(0, 24)));
  EXPECT_EQ(TakeAll(ring), Bytes(0, 24));
  // The block starts at offset 24 of 32: 8 bytes reach the end and 16 continue from the start.
  ASSERT_TRUE(ring.Write(Bytes(24, 24)));  // wraps
  const auto first = ring.Take();
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(first[0], 24);
  auto rest = TakeAll(ring);
  rest.insert(rest.begin(), first.begin(), first.end());
  EXPECT_EQ(rest, Bytes(24, 24));
}

TEST(RecordRing, the_buffer_handed_over_stays_until_the_next_take) {
  TRecordRing ring(16, 8);
  ASSERT_TRUE(ring.Write(Bytes(0, 16)));
  const auto held = ring.Take();
  // Of the 16 bytes, 8 are in the reader's hands and 8 are waiting, so there is no room for 8
  // more.
  EXPECT_FALSE(ring.Write(Bytes(16, 8))) << "the held buffer is not free yet";
  EXPECT_EQ(held[0], 0);
  EXPECT_TRUE(ring.Overrun());
}

TEST(RecordRing, an_overrun_keeps_what_it_holds_and_takes_nothing_more) {
  TRecordRing ring(16, 16);
  ASSERT_TRUE(ring.Write(Bytes(0, 8)));
  EXPECT_FALSE(ring.Write(Bytes(8, 16)));
  // These 8 bytes would fit beside the 8 stored, but the overrun stands. Accepting them would
  // leave a gap in the stream that the reader could not see.
  EXPECT_FALSE(ring.Write(Bytes(8, 8)));
  EXPECT_EQ(TakeAll(ring), Bytes(0, 8));
}

TEST(RecordRing, clear_drops_the_filled_bytes) {
  TRecordRing ring(16, 16);
  ASSERT_TRUE(ring.Write(Bytes(0, 16)));
  ring.Clear();
  EXPECT_TRUE(ring.Take().empty());
  ASSERT_TRUE(ring.Write(Bytes(16, 16)));
  EXPECT_EQ(TakeAll(ring), Bytes(16, 16));
}

TEST(RecordRing, says_it_has_ended_only_once_every_byte_is_taken) {
  TRecordRing ring(32, 8);
  ASSERT_TRUE(ring.Write(Bytes(0, 12)));
  ring.MarkEnded();
  EXPECT_FALSE(ring.Write(Bytes(12, 8))) << "nothing more after the end";
  // Starts as true so that Take has to write false while bytes remain.
  bool ended = true;
  EXPECT_EQ(ring.Take(ended).size(), 8u);
  EXPECT_FALSE(ended);
  EXPECT_EQ(ring.Take(ended).size(), 4u);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(ring.Take(ended).empty());
  EXPECT_TRUE(ended);
  // The write refused after MarkEnded does not count as an overrun.
  EXPECT_FALSE(ring.Overrun());
}

TEST(RecordRing, an_overrun_ends_it_once_what_it_holds_is_taken) {
  TRecordRing ring(16, 16);
  ASSERT_TRUE(ring.Write(Bytes(0, 8)));
  bool ended = true;
  EXPECT_TRUE(ring.Take(ended).empty() == false);
  EXPECT_FALSE(ended);
  EXPECT_FALSE(ring.Write(Bytes(8, 16)));  // the held buffer and these do not fit
  // This Take finds nothing stored and a failed ring, so it reports the end at once.
  EXPECT_TRUE(ring.Take(ended).empty());
  EXPECT_TRUE(ended);
  EXPECT_TRUE(ring.Overrun());
}

TEST(RecordRing, holds_two_seconds_of_records_within_its_bounds) {
  struct TCase {
    std::uint64_t FRate;
    std::size_t FBytes;
  };
  // Two seconds of 8-byte records take 16 bytes times the rate: 100,000 gives 1,600,000. The rates
  // 16,384 and 16,777,216 land exactly on the lower bound of 256 KiB and the upper bound of 256
  // MiB.
  for (const TCase c : {TCase{1, 256 << 10}, TCase{16384, 256 << 10}, TCase{100000, 1600000},
                        TCase{16777216, 256 << 20}, TCase{100000000, 256 << 20}, TCase{1000000000, 256 << 20}}) {
    EXPECT_EQ(sigrok::RingCapacity(c.FRate), c.FBytes) << c.FRate;
    EXPECT_EQ(sigrok::RingCapacity(c.FRate) % 8, 0u) << c.FRate;
  }
}

TEST(RecordRing, a_ring_of_the_largest_size_is_made_without_touching_its_pages) {
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // The ring must get its memory without filling it: clearing 256 MiB here would touch every page
  // and break the limit below.
  TRecordRing ring(sigrok::RingCapacity(1000000000), 65536);
  ASSERT_TRUE(ring.Write(Bytes(0, 16)));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // 256 MiB touched would be 65,536 minor faults of 4 KiB pages; none are
  // but the few written here (and, under AddressSanitizer, its shadow of
  // the block: an eighth).
  EXPECT_LT(after.ru_minflt - before.ru_minflt, 65536 / 4);
  EXPECT_EQ(TakeAll(ring), Bytes(0, 16));
}

}  // namespace
