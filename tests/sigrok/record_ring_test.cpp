#include "sigrok/record_ring.h"

#include <gtest/gtest.h>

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
  for (auto span = ring.Take(); !span.empty(); span = ring.Take()) taken.insert(taken.end(), span.begin(), span.end());
  return taken;
}

TEST(RecordRing, hands_over_in_order_across_the_wrap_in_buffers_of_at_most_the_size) {
  TRecordRing ring(32, 8);
  ASSERT_TRUE(ring.Write(Bytes(0, 24)));
  EXPECT_EQ(TakeAll(ring), Bytes(0, 24));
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
  EXPECT_FALSE(ring.Write(Bytes(16, 8))) << "the held buffer is not free yet";
  EXPECT_EQ(held[0], 0);
  EXPECT_TRUE(ring.Overrun());
}

TEST(RecordRing, an_overrun_keeps_what_it_holds_and_takes_nothing_more) {
  TRecordRing ring(16, 16);
  ASSERT_TRUE(ring.Write(Bytes(0, 8)));
  EXPECT_FALSE(ring.Write(Bytes(8, 16)));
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

}  // namespace
