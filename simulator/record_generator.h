#pragma once
// The generated sample stream: record k is a pure function of k, so anyone
// can recompute any record of it.

#include <array>
#include <cstdint>

#include "simulator/configuration.h"
#include "simulator/signal_counts.h"

namespace simulator {

inline constexpr std::uint32_t kRecordBytes = 8;
inline constexpr std::uint64_t kTicksPerSecond = 32'000'000;  // 32 per microsecond

struct SampleValues {
  std::uint16_t count0;
  std::uint16_t count1;
  std::uint32_t time;
};

class RecordGenerator {
 public:
  /// Records of a device's signals and time base, read through `rangeCodes`
  /// (channel 0 first) as the device was configured.
  RecordGenerator(const DeviceSettings& settings, std::array<std::uint8_t, 2> rangeCodes);

  /// start + floor(k * 32,000,000 / rate), modulo 2^32.
  std::uint32_t TimeField(std::uint64_t k) const;
  SampleValues Values(std::uint64_t k) const;
  /// The record's 8 little-endian stream bytes.
  std::array<std::uint8_t, kRecordBytes> Bytes(std::uint64_t k) const;

  /// The bytes of records first .. first + count - 1, back to back: the same
  /// as Bytes() of each, made at the pace of a fast device (a channel at a
  /// time; the time field and the second are stepped, not divided out).
  void Fill(std::uint64_t first, std::size_t count, std::uint8_t* out) const;

 private:
  std::array<SignalCounts, 2> FCounts;
  std::uint32_t FRate;
  std::uint32_t FStartTicks;
};

}  // namespace simulator
