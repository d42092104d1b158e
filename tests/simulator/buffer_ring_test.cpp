/*
 * Checks how a BufferRing cuts a growing byte stream into buffers and hands them over in stream
 * order. Produce, Flush and Discard are given the stream's length so far, not the number of bytes
 * added, and Take answers with an offset and a size rather than with data. Room is counted in
 * buffers, so a part-filled one uses up a place just as a full one does.
 */
#include "simulator/buffer_ring.h"

#include <gtest/gtest.h>

namespace simulator {
namespace {

// The ASSERT keeps an empty result from being dereferenced. It leaves only this helper, so the
// calling test goes on with its next step.
void ExpectTake(BufferRing& ring, std::uint64_t offset, std::uint32_t size) {
  const auto span = ring.Take();
  ASSERT_TRUE(span);
  EXPECT_EQ(span->offset, offset);
  EXPECT_EQ(span->size, size);
}

TEST(BufferRing, hands_over_only_filled_buffers_in_stream_order) {
  BufferRing ring(10, 4);
  ring.Produce(9, false);
  EXPECT_FALSE(ring.Take());
  ring.Produce(25, false);
  ExpectTake(ring, 0, 10);
  ExpectTake(ring, 10, 10);
  EXPECT_FALSE(ring.Take());  // bytes 20 to 24 wait for the rest of their buffer
}

TEST(BufferRing, an_ended_stream_hands_over_its_short_last_buffer) {
  BufferRing ring(10, 4);
  ring.Produce(23, true);
  ExpectTake(ring, 0, 10);
  ExpectTake(ring, 10, 10);
  ExpectTake(ring, 20, 3);
  EXPECT_FALSE(ring.Take());
  EXPECT_FALSE(ring.Overrun());
}

TEST(BufferRing, overruns_when_more_buffers_fill_than_it_holds) {
  BufferRing full(8, 64);
  full.Produce(64 * 8, false);
  EXPECT_FALSE(full.Overrun());

  BufferRing ring(8, 64);
  ring.Produce(8, false);
  ExpectTake(ring, 0, 8);
  // 65 * 8 is the total length, the buffer already taken included, so exactly 64 wait and the ring
  // is full but not overrun.
  ring.Produce(65 * 8, false);
  EXPECT_FALSE(ring.Overrun());  // one taken, 64 waiting
  ring.Produce(66 * 8, false);
  EXPECT_TRUE(ring.Overrun());
}

TEST(BufferRing, stops_producing_after_an_overrun_but_keeps_what_it_holds) {
  BufferRing ring(8, 3);
  // 1000 bytes would fill 125 buffers, but there are three places, so production stops at 3 * 8 =
  // 24 bytes.
  ring.Produce(1000, false);
  EXPECT_TRUE(ring.Overrun());
  EXPECT_EQ(ring.Produced(), 24u);
  ring.Produce(5000, true);
  ExpectTake(ring, 0, 8);
  ExpectTake(ring, 8, 8);
  ExpectTake(ring, 16, 8);
  EXPECT_FALSE(ring.Take());
  EXPECT_TRUE(ring.Overrun());
}

TEST(BufferRing, discarding_drops_the_waiting_buffers_only) {
  BufferRing ring(10, 4);
  // Three buffers are full. Bytes 30 to 34 belong to an unfinished one and survive the discard, so
  // the next buffer still begins at 30.
  ring.Produce(35, false);
  ring.DiscardFilled();
  EXPECT_FALSE(ring.Take());
  ring.Produce(40, false);
  ExpectTake(ring, 30, 10);
}

TEST(BufferRing, discarding_up_to_a_point_never_overruns) {
  BufferRing ring(8, 2);
  // A hundred buffers pass through a ring of two: discarded ones do not count as waiting, and the
  // next begins at 100 * 8 = 800.
  ring.Discard(100 * 8, false);
  EXPECT_FALSE(ring.Overrun());
  EXPECT_FALSE(ring.Take());
  ring.Produce(101 * 8, false);
  ExpectTake(ring, 800, 8);
}

TEST(BufferRing, an_ended_stream_stays_ended_whatever_is_produced_after) {
  BufferRing ring(10, 4);
  ring.Produce(23, true);
  ring.Produce(20, false);  // an older look at the device
  ExpectTake(ring, 0, 10);
  ExpectTake(ring, 10, 10);
  ExpectTake(ring, 20, 3);
}

TEST(BufferRing, a_flushed_buffer_is_handed_over_part_filled_and_the_next_begins_where_it_ends) {
  BufferRing ring(10, 4);
  ring.Produce(4, false);
  EXPECT_FALSE(ring.Take());
  ring.Flush(6);
  ExpectTake(ring, 0, 6);
  ring.Produce(21, false);
  ExpectTake(ring, 6, 10);
  EXPECT_FALSE(ring.Take());  // bytes 16 to 20 wait for the rest of their buffer
  ring.Flush(25);             // a full one, then the part-filled one
  ExpectTake(ring, 16, 9);
  EXPECT_FALSE(ring.Take());
  EXPECT_EQ(ring.TakenBytes(), 25u);
  EXPECT_EQ(ring.Taken(), 3u);
}

TEST(BufferRing, flushed_buffers_take_the_rings_places_as_full_ones_do) {
  BufferRing ring(10, 2);
  ring.Flush(3);
  ring.Flush(5);
  EXPECT_FALSE(ring.Overrun());
  // Both places are taken, so this third buffer is refused and Produced stays at 5, the end of the
  // second.
  ring.Flush(7);
  EXPECT_TRUE(ring.Overrun());
  EXPECT_EQ(ring.Produced(), 5u);
  ExpectTake(ring, 0, 3);
  ExpectTake(ring, 3, 2);
  EXPECT_FALSE(ring.Take());
}

TEST(BufferRing, discarding_after_a_flush_counts_chunks_from_where_it_ended) {
  BufferRing ring(10, 4);
  ring.Flush(3);
  // Counted from 3, whole chunks end at 13 and 23. Those two are dropped and count as taken along
  // with the flushed one, while bytes 23 and 24 stay for the next buffer.
  ring.Discard(25, false);
  EXPECT_FALSE(ring.Take());
  EXPECT_EQ(ring.Taken(), 3u);
  ring.Produce(33, false);
  ExpectTake(ring, 23, 10);
}

}  // namespace
}  // namespace simulator
