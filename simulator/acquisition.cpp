#include "simulator/acquisition.h"

#include <algorithm>

namespace simulator {

namespace {

std::optional<Pacer> PacerOf(std::optional<std::uint32_t> rate, std::int64_t startNs) {
  if (!rate) return std::nullopt;
  return Pacer(*rate, startNs);
}

}  // namespace

Acquisition::Acquisition(ByteStream stream, std::uint32_t chunk, std::uint32_t ringBuffers,
                         std::optional<std::uint32_t> rate, std::int64_t startNs, std::optional<std::int64_t> flushNs)
    : FStream(std::move(stream)),
      FChunk(chunk),
      FRing(chunk, ringBuffers),
      FPlan(FStream.Length(), chunk, PacerOf(rate, startNs), flushNs),
      FPacer(PacerOf(rate, startNs)) {
  if (!rate) return;
  const auto ringRecords = static_cast<unsigned __int128>(ringBuffers) * chunk / kRecordBytes;
  unsigned __int128 halfNs = ringRecords * 1'000'000'000u / (2u * *rate);
  // Part-filled buffers come about once per flush time: the ring then holds
  // that many flush times, less than its bytes would say.
  if (FPlan.Flushes())
    halfNs = std::min<unsigned __int128>(halfNs, static_cast<unsigned __int128>(ringBuffers) * *flushNs / 2);
  FHalfRingNs =
      static_cast<std::int64_t>(std::min<unsigned __int128>(halfNs, std::numeric_limits<std::int64_t>::max() / 2));
}

std::uint64_t Acquisition::DueBytes(std::int64_t nowNs) const {
  const std::uint64_t due = FPacer->RecordsDue(nowNs - FPausedNs);
  const std::uint64_t length = FStream.Length();
  // Records of 8 bytes: a replayed file ends when its last byte is due.
  if (due >= length / kRecordBytes + 1) return length;
  return std::min(due * kRecordBytes, length);
}

std::uint64_t Acquisition::Limit() const {
  std::uint64_t limit = FRing.Taken() + (FPacer ? FRing.Capacity() : std::min(FRing.Capacity(), kAheadUnderMax));
  if (FRing.Overrun()) limit = std::min(limit, FRing.Filled());
  return limit;
}

bool Acquisition::Wanted(std::uint64_t number, std::int64_t nowNs) const {
  if (number >= Limit() || !Exists(number)) return false;
  return !FPacer || DueInstant(number) <= nowNs + kLeadNs;
}

std::int64_t Acquisition::DueInstant(std::uint64_t number) const {
  const std::int64_t due = FPlan.At(number).dueNs;
  return due > std::numeric_limits<std::int64_t>::max() - FPausedNs ? std::numeric_limits<std::int64_t>::max()
                                                                    : due + FPausedNs;
}

void Acquisition::PauseIfLate(std::uint64_t number, std::int64_t nowNs) {
  // Within half the ring's time, the buffers made at once leave the program
  // the other half to take them. (A program late in taking buffers can
  // delay the device's next one by less than a buffer's time: more, and the
  // ring has overrun. So that never pauses the stream.)
  if (!FPausesWhenLate || !FPacer) return;
  const std::int64_t late = nowNs - DueInstant(number) - FHalfRingNs;
  if (late > 0) FPausedNs += late;
}

std::optional<Acquisition::Fill> Acquisition::NextFill(std::int64_t nowNs) {
  const std::uint64_t number = Made();
  if (FMaking || !Wanted(number, nowNs)) return std::nullopt;
  PauseIfLate(number, nowNs);
  const BufferPlan::Buffer planned = FPlan.At(number);
  Fill fill{number, planned.offset, planned.size, {}};
  if (!FSpare.empty()) {
    fill.bytes = std::move(FSpare.back());
    FSpare.pop_back();
  }
  FMaking = true;
  return fill;
}

void Acquisition::Make(Fill& fill) const {
  fill.bytes.resize(fill.size);
  FStream.Copy(fill.offset, fill.bytes);
}

void Acquisition::Commit(Fill fill) {
  FMaking = false;
  if (fill.number == Made()) {
    FReady.push_back(std::move(fill.bytes));
  } else {  // cleared while it was made
    FSpare.push_back(std::move(fill.bytes));
  }
}

std::optional<std::int64_t> Acquisition::NextFillNs() const {
  const std::uint64_t number = Made();
  if (!FPacer || FMaking || number >= Limit() || !Exists(number)) return std::nullopt;
  // Woken half the lead before it is due, the device makes the buffers of
  // half a lead at a time when they are short.
  return DueInstant(number) - kLeadNs / 2;
}

void Acquisition::MakeDue(std::int64_t nowNs) {
  while (std::optional<Fill> fill = NextFill(nowNs)) {
    Make(*fill);
    Commit(std::move(*fill));
  }
}

void Acquisition::Advance(std::int64_t nowNs) {
  if (!FPacer) return;
  for (std::uint64_t n = FRing.Filled(); n <= Made() && !FRing.Overrun(); ++n) {
    const BufferPlan::Buffer buffer = FPlan.At(n);
    if (buffer.size == 0 || DueInstant(n) > nowNs) return;
    HandOver(buffer);
  }
}

void Acquisition::HandOver(const BufferPlan::Buffer& buffer) {
  const std::uint64_t end = buffer.offset + buffer.size;
  if (end >= FStream.Length()) {
    FRing.Produce(end, true);
  } else {
    FRing.Flush(end);  // no more than Produce() when the buffer is full
  }
}

void Acquisition::DiscardPlanned(std::int64_t nowNs) {
  FRing.DiscardFilled();
  for (std::uint64_t n = FRing.Filled(); !FRing.Overrun(); ++n) {
    const BufferPlan::Buffer buffer = FPlan.At(n);
    if (buffer.size == 0 || DueInstant(n) > nowNs) return;
    HandOver(buffer);
    FRing.DiscardFilled();
    FPlan.Forget(FRing.Taken());
  }
}

void Acquisition::DropTaken(std::uint64_t takenBefore) {
  for (std::uint64_t n = takenBefore; n < FRing.Taken() && !FReady.empty(); ++n) {
    FSpare.push_back(std::move(FReady.front()));
    FReady.pop_front();
  }
}

std::span<const std::uint8_t> Acquisition::Poll(std::int64_t nowNs) {
  if (FPacer) {
    Advance(nowNs);
  } else {
    const std::uint64_t bytes = std::min(FRing.TakenBytes() + FChunk, FStream.Length());
    FRing.Produce(bytes, bytes == FStream.Length());
  }
  if (FRing.Taken() >= FRing.Filled() || FReady.empty()) return {};
  const std::optional<BufferSpan> next = FRing.Take();
  FPlan.Forget(FRing.Taken());
  if (FHanded.capacity() > 0) FSpare.push_back(std::move(FHanded));
  FHanded = std::move(FReady.front());
  FReady.pop_front();
  return std::span(FHanded.data(), next->size);
}

std::int64_t Acquisition::NextDueNs() const {
  if (!FPacer) return std::numeric_limits<std::int64_t>::min();
  const std::uint64_t taken = FRing.Taken();
  const bool noMore = !Exists(taken) || (FRing.Overrun() && taken >= FRing.Filled());
  return noMore ? std::numeric_limits<std::int64_t>::max() : DueInstant(taken);
}

bool Acquisition::Awaited() const { return !FPacer && FRing.Taken() < FRing.Filled() && FReady.empty(); }

void Acquisition::ClearFilled(std::int64_t nowNs) {
  const std::uint64_t before = FRing.Taken();
  if (!FPacer) {
    FRing.DiscardFilled();
  } else if (FPlan.Flushes()) {
    DiscardPlanned(nowNs);  // few buffers a second
  } else {
    const std::uint64_t bytes = DueBytes(nowNs);
    FRing.Discard(bytes, bytes >= FStream.Length());
  }
  FPlan.Forget(FRing.Taken());
  DropTaken(before);
}

bool Acquisition::Overrun(std::int64_t nowNs) {
  Advance(nowNs);
  return FRing.Overrun();
}

bool Acquisition::Ended(std::int64_t nowNs) {
  Advance(nowNs);
  const std::uint64_t taken = FRing.Taken();
  return !Exists(taken) || (FRing.Overrun() && taken >= FRing.Filled());
}

}  // namespace simulator
