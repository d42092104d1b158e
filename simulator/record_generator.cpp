#include "simulator/record_generator.h"

#include "simulator/signal.h"

namespace simulator {
namespace {

void WriteU16Le(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteU32Le(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

RecordGenerator::RecordGenerator(const Configuration& config, std::array<std::uint8_t, 2> rangeCodes)
    : signals_(config.signals), rangeCodes_(rangeCodes), rate_(config.rate), startTicks_(config.startTicks) {}

std::uint32_t RecordGenerator::TimeField(std::uint64_t k) const {
  const unsigned __int128 ticks = static_cast<unsigned __int128>(k) * kTicksPerSecond / rate_;
  return static_cast<std::uint32_t>(startTicks_ + static_cast<std::uint64_t>(ticks));
}

SampleValues RecordGenerator::Values(std::uint64_t k) const {
  return {VoltsToCounts(VoltsAt(signals_[0], k, rate_), rangeCodes_[0]),
          VoltsToCounts(VoltsAt(signals_[1], k, rate_), rangeCodes_[1]), TimeField(k)};
}

std::array<std::uint8_t, kRecordBytes> RecordGenerator::Bytes(std::uint64_t k) const {
  const SampleValues v = Values(k);
  std::array<std::uint8_t, kRecordBytes> bytes;
  WriteU16Le(&bytes[0], v.count0);
  WriteU16Le(&bytes[2], v.count1);
  WriteU32Le(&bytes[4], v.time);
  return bytes;
}

}  // namespace simulator
