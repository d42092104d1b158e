#pragma once
// Random device records for the benchmarks, and a log sink that keeps
// nothing, so that the figures are those of the block processor alone.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/log_sink.h"

inline std::vector<std::uint8_t> RandomRecords(std::size_t bytes, unsigned seed = 42) {
  std::mt19937_64 random(seed);
  std::vector<std::uint8_t> buffer(bytes);
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    const std::uint64_t word = random();
    for (int b = 0; b < 8; ++b) buffer[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  return buffer;
}

/// Records as the device makes them at `rate` records per second: random
/// counts, the time field stepping on by 32,000,000 / rate ticks a record.
inline std::vector<std::uint8_t> StreamRecords(std::size_t bytes, double rate, unsigned seed = 42) {
  std::vector<std::uint8_t> buffer = RandomRecords(bytes, seed);
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    const auto time = static_cast<std::uint32_t>(static_cast<double>(i / 8) * 32e6 / rate);
    for (int b = 0; b < 4; ++b) buffer[i + 4 + b] = static_cast<std::uint8_t>(time >> (8 * b));
  }
  return buffer;
}

/// Takes each text as a writer would and drops it at once; counts the bytes.
class TDiscardingLog : public TLogSink {
 public:
  void Add(std::string text) override { Bytes += text.size(); }
  std::uint64_t Bytes = 0;
};
