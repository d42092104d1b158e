/*
 * Turns the volts of two channels into 8-byte records by matching counts of the same sample index.
 * Add pairs a value at once if the other channel has one waiting and queues it otherwise; Hold
 * just queues, and Pair later takes a limited number from both queues. Both routes end in
 * AppendRecord, which steps the time field, so records must be made in sample order.
 */
#include "sigrok/record_assembler.h"

#include <algorithm>

#include "sigrok/volts_counts.h"

namespace sigrok {

namespace {

constexpr std::uint64_t kTicksPerSecond = 32'000'000;

}  // namespace

TRecordAssembler::TRecordAssembler(std::uint64_t rate, std::array<RangeCode, 2> codes)
    : FRate(rate),
      FCodes(codes),
      FStep(static_cast<std::uint32_t>(kTicksPerSecond / rate)),
      FRemainder(kTicksPerSecond % rate) {}

// TimeField(k, rate) for k = FRecords, one step on from the last record's.
void TRecordAssembler::AppendRecord(std::uint16_t count0, std::uint16_t count1, std::vector<std::uint8_t>& out) {
  // Taken before the step, so the first record has time 0. The field wraps at 2^32 ticks, after
  // about 134 seconds.
  const std::uint32_t time = FTime;
  ++FRecords;
  FTime += FStep;
  FCarry += FRemainder;
  // At a rate of 3,000,000 the step is 10 and the remainder 2,000,000: the times run 0, 10, 21,
  // 32, with no drift.
  if (FCarry >= FRate) {
    FCarry -= FRate;
    ++FTime;
  }
  const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(count0),     static_cast<std::uint8_t>(count0 >> 8),
                                 static_cast<std::uint8_t>(count1),     static_cast<std::uint8_t>(count1 >> 8),
                                 static_cast<std::uint8_t>(time),       static_cast<std::uint8_t>(time >> 8),
                                 static_cast<std::uint8_t>(time >> 16), static_cast<std::uint8_t>(time >> 24)};
  out.insert(out.end(), bytes, bytes + 8);
}

void TRecordAssembler::Add(int channel, std::span<const double> volts, std::vector<std::uint8_t>& out) {
  TPending& own = FPending[channel];
  TPending& other = FPending[1 - channel];
  out.reserve(out.size() + 8 * std::min(volts.size(), other.Size()));
  for (const double v : volts) {
    const TCount count = VoltsToCount(v, FCodes[channel]);
    FClipped += count.FClipped ? 1 : 0;
    // With Add alone, one queue at most holds values, so a value queued here cannot overtake an
    // older one of its own channel.
    if (other.Size() == 0) {
      own.FCounts.push_back(count.FValue);
      continue;
    }
    const std::uint16_t paired = other.FCounts[other.FHead++];
    if (channel == 0)
      AppendRecord(count.FValue, paired, out);
    else
      AppendRecord(paired, count.FValue, out);
  }
  if (other.Size() == 0) {  // drained: start again at the front, keeping the storage
    other.FCounts.clear();
    other.FHead = 0;
  }
}

void TRecordAssembler::Hold(int channel, std::span<const double> volts) {
  std::vector<std::uint16_t>& counts = FPending[channel].FCounts;  // grows by doubling: no reserve per packet
  for (const double v : volts) {
    const TCount count = VoltsToCount(v, FCodes[channel]);
    FClipped += count.FClipped ? 1 : 0;
    counts.push_back(count.FValue);
  }
}

void TRecordAssembler::Pair(std::uint64_t limit, std::vector<std::uint8_t>& out) {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, Pairable()));
  out.reserve(out.size() + 8 * count);
  TPending& first = FPending[0];
  TPending& second = FPending[1];
  for (std::size_t i = 0; i < count; ++i)
    AppendRecord(first.FCounts[first.FHead + i], second.FCounts[second.FHead + i], out);
  first.FHead += count;
  second.FHead += count;
  first.Compact();
  second.Compact();
}

void TRecordAssembler::TPending::Compact() {
  // Erasing moves the unpaired rest to the front, so it waits until that is no more than about
  // what it drops: of 10 counts, a head of 4 stays and a head of 5 erases.
  if (FHead < FCounts.size() / 2) return;
  FCounts.erase(FCounts.begin(), FCounts.begin() + static_cast<std::ptrdiff_t>(FHead));
  FHead = 0;
}

}  // namespace sigrok
