/*
 * Turns a record index into eight little-endian bytes: two 16-bit counts, then a 32-bit time.
 * Bytes() works out one record by formula, while Fill() writes a block column by column. The two
 * have to agree byte for byte, so a change to the layout or the time rule belongs in both.
 */
#include "simulator/record_generator.h"

namespace simulator {
namespace {

void WriteU16Le(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteU32Le(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  out[2] = static_cast<std::uint8_t>(value >> 16);
  out[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace

RecordGenerator::RecordGenerator(const DeviceSettings& settings, std::array<std::uint8_t, 2> rangeCodes)
    : FCounts{SignalCounts(settings.signals[0], rangeCodes[0], settings.rate),
              SignalCounts(settings.signals[1], rangeCodes[1], settings.rate)},
      FRate(settings.rate),
      FStartTicks(settings.startTicks) {}

std::uint32_t RecordGenerator::TimeField(std::uint64_t k) const {
  // In 64 bits the product would overflow from about k = 5.76e11 on, hence the wider type.
  const unsigned __int128 ticks = static_cast<unsigned __int128>(k) * kTicksPerSecond / FRate;
  return static_cast<std::uint32_t>(FStartTicks + static_cast<std::uint64_t>(ticks));
}

SampleValues RecordGenerator::Values(std::uint64_t k) const {
  return {FCounts[0].At(k), FCounts[1].At(k), TimeField(k)};
}

namespace {

/// The time field of records k, k + 1, ...: floor(k * kTicksPerSecond / rate)
/// kept as quotient and remainder, so each step is an addition.
class TimeSteps {
 public:
  // Division is needed only here, for the first record. At rate 3,000,000 a step is 10 ticks, rest
  // 2,000,000, so from record 0 the times run 0, 10, 21, 32, as the floor formula gives.
  TimeSteps(std::uint64_t k, std::uint32_t rate, std::uint32_t startTicks)
      : FRate(rate), FStepTicks(kTicksPerSecond / rate), FStepRest(kTicksPerSecond % rate) {
    const unsigned __int128 product = static_cast<unsigned __int128>(k) * kTicksPerSecond;
    FTicks = startTicks + static_cast<std::uint64_t>(product / rate);
    FRest = static_cast<std::uint64_t>(product % rate);
  }

  std::uint32_t Time() const { return static_cast<std::uint32_t>(FTicks); }

  void Next() {
    FTicks += FStepTicks;
    FRest += FStepRest;
    // Both rests are below the rate, so their sum is below twice the rate and one subtraction is
    // enough.
    if (FRest >= FRate) {
      FRest -= FRate;
      ++FTicks;
    }
  }

 private:
  std::uint64_t FRate;
  std::uint64_t FStepTicks;
  std::uint64_t FStepRest;
  std::uint64_t FTicks;  // only the low 32 bits are the field
  std::uint64_t FRest;
};

}  // namespace

// Three passes interleave into the same block, each stepping by kRecordBytes, so `out` needs room
// for count * kRecordBytes bytes.
void RecordGenerator::Fill(std::uint64_t first, std::size_t count, std::uint8_t* out) const {
  FCounts[0].Fill(first, count, out, kRecordBytes);
  FCounts[1].Fill(first, count, out + 2, kRecordBytes);
  TimeSteps time(first, FRate, FStartTicks);
  for (std::size_t i = 0; i < count; ++i, time.Next()) WriteU32Le(out + i * kRecordBytes + 4, time.Time());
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
