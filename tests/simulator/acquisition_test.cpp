#include "simulator/acquisition.h"

#include <gtest/gtest.h>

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

TEST(Acquisition, paces_buffers_by_the_clock) {
  const RecordGenerator g(DeviceSettings{}, {0, 0});
  Acquisition a(ByteStream(g), 800, 64, 100000, kStart);  // a buffer every millisecond
  EXPECT_TRUE(a.Poll(kStart).empty());
  EXPECT_TRUE(a.Poll(kStart + kMs - 1).empty());
  EXPECT_EQ(Bytes(a.Poll(kStart + kMs)), Generated(g, 0, 800));
  EXPECT_TRUE(a.Poll(kStart + kMs).empty());
  // Late polls catch up one buffer at a time, in order.
  EXPECT_EQ(Bytes(a.Poll(kStart + 3 * kMs)), Generated(g, 800, 800));
  EXPECT_EQ(Bytes(a.Poll(kStart + 3 * kMs)), Generated(g, 1600, 800));
  EXPECT_TRUE(a.Poll(kStart + 3 * kMs).empty());
  EXPECT_FALSE(a.Overrun(kStart + 3 * kMs));
}

TEST(Acquisition, rate_max_has_a_buffer_at_every_poll) {
  const RecordGenerator g(DeviceSettings{}, {0, 0});
  Acquisition a(ByteStream(g), 1021, 2, std::nullopt, kStart);
  for (std::uint64_t n = 0; n < 10; ++n) EXPECT_EQ(Bytes(a.Poll(kStart)), Generated(g, n * 1021, 1021));
  EXPECT_FALSE(a.Overrun(kStart + 1000 * kMs));
}

TEST(Acquisition, replays_a_paced_file_once_then_has_no_more) {
  std::string file(21, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i);
  Acquisition a(ByteStream(file), 16, 64, 1000, kStart);  // 8 bytes per millisecond
  EXPECT_TRUE(a.Poll(kStart + 1 * kMs).empty());
  EXPECT_EQ(Bytes(a.Poll(kStart + 2 * kMs)).size(), 16u);
  EXPECT_TRUE(a.Poll(kStart + 2 * kMs).empty());
  const auto tail = Bytes(a.Poll(kStart + 3 * kMs));  // the third record is due: the file has ended
  EXPECT_EQ(tail, std::vector<std::uint8_t>(file.begin() + 16, file.end()));
  EXPECT_TRUE(a.Poll(kStart + 1000 * kMs).empty());
  EXPECT_FALSE(a.Overrun(kStart + 1000 * kMs));
}

TEST(Acquisition, overruns_when_not_polled_for_longer_than_the_ring_holds) {
  const RecordGenerator g(DeviceSettings{}, {0, 0});
  Acquisition kept(ByteStream(g), 800, 64, 100000, kStart);
  EXPECT_FALSE(kept.Overrun(kStart + 64 * kMs));
  Acquisition late(ByteStream(g), 800, 64, 100000, kStart);
  EXPECT_TRUE(late.Overrun(kStart + 65 * kMs));
  // What the ring held is still handed over, then nothing more.
  for (std::uint64_t n = 0; n < 64; ++n)
    ASSERT_EQ(Bytes(late.Poll(kStart + 100 * kMs)), Generated(g, n * 800, 800));
  EXPECT_TRUE(late.Poll(kStart + 200 * kMs).empty());
}

TEST(Acquisition, clearing_drops_the_filled_buffers) {
  const RecordGenerator g(DeviceSettings{}, {0, 0});
  Acquisition a(ByteStream(g), 800, 64, 100000, kStart);
  a.ClearFilled(kStart + 10 * kMs);
  EXPECT_TRUE(a.Poll(kStart + 10 * kMs).empty());
  EXPECT_EQ(Bytes(a.Poll(kStart + 11 * kMs)), Generated(g, 8000, 800));
}

}  // namespace
}  // namespace simulator
