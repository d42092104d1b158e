#include "simulator/acquisition.h"

#include <algorithm>

namespace simulator {

Acquisition::Acquisition(ByteStream stream, std::uint32_t chunk, std::uint32_t ringBuffers,
                         std::optional<std::uint32_t> rate, std::int64_t startNs)
    : FStream(std::move(stream)), FChunk(chunk), FRing(chunk, ringBuffers) {
  if (!rate) return;
  FPacer.emplace(*rate, startNs);
  const auto ringRecords = static_cast<unsigned __int128>(ringBuffers) * chunk / kRecordBytes;
  const unsigned __int128 halfNs = ringRecords * 1'000'000'000u / (2u * *rate);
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

std::uint64_t Acquisition::RecordsFor(std::uint64_t bytes) const {
  const std::uint64_t length = FStream.Length();
  if (bytes <= length / kRecordBytes * kRecordBytes) return (bytes + kRecordBytes - 1) / kRecordBytes;
  return length / kRecordBytes + 1;  // in the replayed file's last, short record
}

std::uint64_t Acquisition::BuffersIn(std::uint64_t bytes) const {
  const bool shortLast = bytes >= FStream.Length() && bytes % FChunk != 0;
  return bytes / FChunk + (shortLast ? 1 : 0);
}

std::uint64_t Acquisition::Limit() const {
  std::uint64_t limit = FRing.Taken() + (FPacer ? FRing.Capacity() : std::min(FRing.Capacity(), kAheadUnderMax));
  if (FRing.Overrun()) limit = std::min(limit, FRing.Filled());
  return std::min(limit, BuffersIn(FStream.Length()));
}

std::uint64_t Acquisition::Wanted(std::int64_t nowNs) const {
  if (!FPacer) return Limit();
  return std::min(Limit(), BuffersIn(DueBytes(nowNs + kLeadNs)));
}

std::int64_t Acquisition::DueInstant(std::uint64_t number) const {
  const std::uint64_t end = std::min<std::uint64_t>((number + 1) * FChunk, FStream.Length());
  return FPacer->InstantOf(RecordsFor(end)) + FPausedNs;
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
  if (FMaking || number >= Wanted(nowNs)) return std::nullopt;
  PauseIfLate(number, nowNs);
  const std::uint64_t offset = number * FChunk;
  Fill fill{number, offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(FChunk, FStream.Length() - offset)), {}};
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
  if (!FPacer || FMaking || number >= Limit()) return std::nullopt;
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
  const std::uint64_t bytes = std::min(DueBytes(nowNs), (Made() + 1) * FChunk);
  FRing.Produce(bytes, bytes >= FStream.Length());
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
  if (FHanded.capacity() > 0) FSpare.push_back(std::move(FHanded));
  FHanded = std::move(FReady.front());
  FReady.pop_front();
  return std::span(FHanded.data(), next->size);
}

std::int64_t Acquisition::NextDueNs() const {
  if (!FPacer) return std::numeric_limits<std::int64_t>::min();
  const std::uint64_t taken = FRing.Taken();
  const bool noMore = taken >= BuffersIn(FStream.Length()) || (FRing.Overrun() && taken >= FRing.Filled());
  return noMore ? std::numeric_limits<std::int64_t>::max() : DueInstant(taken);
}

bool Acquisition::Awaited() const { return !FPacer && FRing.Taken() < FRing.Filled() && FReady.empty(); }

void Acquisition::ClearFilled(std::int64_t nowNs) {
  const std::uint64_t before = FRing.Taken();
  if (FPacer) {
    const std::uint64_t bytes = DueBytes(nowNs);
    FRing.Discard(bytes, bytes >= FStream.Length());
  } else {
    FRing.DiscardFilled();
  }
  DropTaken(before);
}

bool Acquisition::Overrun(std::int64_t nowNs) {
  Advance(nowNs);
  return FRing.Overrun();
}

bool Acquisition::Ended(std::int64_t nowNs) {
  Advance(nowNs);
  const std::uint64_t taken = FRing.Taken();
  return taken >= BuffersIn(FStream.Length()) || (FRing.Overrun() && taken >= FRing.Filled());
}

}  // namespace simulator
