#include "simulator/record_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace simulator {
namespace {

DeviceSettings WithRate(std::uint32_t rate, std::uint32_t start = 0) {
  DeviceSettings c;
  c.rate = rate;
  c.startTicks = start;
  return c;
}

TEST(RecordGenerator, time_field_advances_32_ticks_per_microsecond) {
  const RecordGenerator at100k(WithRate(100000), {0, 0});
  EXPECT_EQ(at100k.TimeField(0), 0u);
  EXPECT_EQ(at100k.TimeField(1), 320u);            // 10 µs
  EXPECT_EQ(at100k.TimeField(100000), 32000000u);  // one second
  // A rate that does not divide the tick rate: each time rounded down from k, never accumulated.
  const RecordGenerator at3(WithRate(3), {0, 0});
  EXPECT_EQ(at3.TimeField(1), 10666666u);
  EXPECT_EQ(at3.TimeField(2), 21333333u);
  EXPECT_EQ(at3.TimeField(3), 32000000u);
}

TEST(RecordGenerator, time_field_starts_where_configured_and_wraps) {
  const RecordGenerator g(WithRate(100000, 0xFFFFFE00u), {0, 0});
  EXPECT_EQ(g.TimeField(0), 0xFFFFFE00u);
  EXPECT_EQ(g.TimeField(1), 0xFFFFFF40u);
  EXPECT_EQ(g.TimeField(2), 0x00000080u);  // wrapped
  // 2^26 records of 320 ticks are 5 * 2^32 ticks: the field is back at its start.
  EXPECT_EQ(g.TimeField(std::uint64_t{1} << 26), 0xFFFFFE00u);
  EXPECT_EQ(g.TimeField((std::uint64_t{1} << 26) + 2), 0x00000080u);
}

TEST(RecordGenerator, writes_counts_and_time_little_endian) {
  DeviceSettings c = WithRate(100000, 0x04030201u);
  c.signals = {Dc{2.5}, Dc{-10}};
  const RecordGenerator g(c, {2, 1});  // "0-5V", "±10V"
  const auto bytes = g.Bytes(0);
  const std::array<std::uint8_t, 8> expected = {0x00, 0x80, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(bytes, expected);
}

TEST(RecordGenerator, is_a_pure_function_of_the_record_index) {
  const RecordGenerator g(DeviceSettings{}, {0, 3});
  const auto later = g.Bytes(123456);
  for (std::uint64_t k = 0; k < 1000; ++k) g.Bytes(k);
  EXPECT_EQ(g.Bytes(123456), later);
  EXPECT_EQ(RecordGenerator(DeviceSettings{}, {0, 3}).Bytes(123456), later);
}

// Rates that do and do not divide the tick rate, a start near the wrap,
// indices far into a long run, every shape.
TEST(RecordGenerator, fill_makes_the_same_bytes_as_record_by_record) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t start;
    std::uint64_t first;
    std::array<Signal, 2> signals;
  };
  const Case cases[] = {
      {100000, 0, 0, DeviceSettings{}.signals},
      {7, 0xFFFFFF00u, 3, {Dc{-1.5}, Dc{3.25}}},
      {3000001, 0xFFFFFFF0u, 5, {Square{-1, 1, 1000}, Sawtooth{0, 0.5, 77.7}}},
      {32000000, 0, std::uint64_t{1} << 40, {Noise{1, 0.5, 3}, Dc{0.25}}},
      {12345679, 17, 987654321987, {Sine{2, 12345, -0.5}, Noise{0.1, 0, 9}}},
  };
  for (const Case& c : cases) {
    DeviceSettings config = WithRate(c.rate, c.start);
    config.signals = c.signals;
    const RecordGenerator g(config, {1, 4});
    constexpr std::size_t kCount = 5000;
    std::vector<std::uint8_t> filled(kCount * kRecordBytes);
    g.Fill(c.first, kCount, filled.data());
    for (std::size_t i = 0; i < kCount; ++i) {
      const auto one = g.Bytes(c.first + i);
      ASSERT_TRUE(std::equal(one.begin(), one.end(), filled.begin() + i * kRecordBytes))
          << "rate " << c.rate << " record " << c.first + i;
    }
  }
}

}  // namespace
}  // namespace simulator
