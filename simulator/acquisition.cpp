#include "simulator/acquisition.h"

#include <algorithm>

namespace simulator {

Acquisition::Acquisition(ByteStream stream, std::uint32_t chunk, std::uint32_t ringBuffers,
                         std::optional<std::uint32_t> rate, std::int64_t startNs)
    : stream_(std::move(stream)), chunk_(chunk), ring_(chunk, ringBuffers) {
  if (!rate) return;
  pacer_.emplace(*rate, startNs);
  const auto ringRecords = static_cast<unsigned __int128>(ringBuffers) * chunk / kRecordBytes;
  const unsigned __int128 halfNs = ringRecords * 1'000'000'000u / (2u * *rate);
  halfRingNs_ = static_cast<std::int64_t>(std::min<unsigned __int128>(halfNs, std::numeric_limits<std::int64_t>::max() / 2));
}

std::uint64_t Acquisition::DueBytes(std::int64_t nowNs) const {
  const std::uint64_t due = pacer_->RecordsDue(nowNs - pausedNs_);
  const std::uint64_t length = stream_.Length();
  // Records of 8 bytes: a replayed file ends when its last byte is due.
  if (due >= length / kRecordBytes + 1) return length;
  return std::min(due * kRecordBytes, length);
}

std::uint64_t Acquisition::RecordsFor(std::uint64_t bytes) const {
  const std::uint64_t length = stream_.Length();
  if (bytes <= length / kRecordBytes * kRecordBytes) return (bytes + kRecordBytes - 1) / kRecordBytes;
  return length / kRecordBytes + 1;  // in the replayed file's last, short record
}

std::uint64_t Acquisition::BuffersIn(std::uint64_t bytes) const {
  const bool shortLast = bytes >= stream_.Length() && bytes % chunk_ != 0;
  return bytes / chunk_ + (shortLast ? 1 : 0);
}

std::uint64_t Acquisition::Limit() const {
  std::uint64_t limit = ring_.Taken() + (pacer_ ? ring_.Capacity() : std::min(ring_.Capacity(), kAheadUnderMax));
  if (ring_.Overrun()) limit = std::min(limit, ring_.Filled());
  return std::min(limit, BuffersIn(stream_.Length()));
}

std::uint64_t Acquisition::Wanted(std::int64_t nowNs) const {
  if (!pacer_) return Limit();
  return std::min(Limit(), BuffersIn(DueBytes(nowNs + kLeadNs)));
}

std::int64_t Acquisition::DueInstant(std::uint64_t number) const {
  const std::uint64_t end = std::min<std::uint64_t>((number + 1) * chunk_, stream_.Length());
  return pacer_->InstantOf(RecordsFor(end)) + pausedNs_;
}

void Acquisition::PauseIfLate(std::uint64_t number, std::int64_t nowNs) {
  // Within half the ring's time, the buffers made at once leave the program
  // the other half to take them. (A program late in taking buffers can
  // delay the device's next one by less than a buffer's time: more, and the
  // ring has overrun. So that never pauses the stream.)
  if (!pausesWhenLate_ || !pacer_) return;
  const std::int64_t late = nowNs - DueInstant(number) - halfRingNs_;
  if (late > 0) pausedNs_ += late;
}

std::optional<Acquisition::Fill> Acquisition::NextFill(std::int64_t nowNs) {
  const std::uint64_t number = Made();
  if (making_ || number >= Wanted(nowNs)) return std::nullopt;
  PauseIfLate(number, nowNs);
  const std::uint64_t offset = number * chunk_;
  Fill fill{number, offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_, stream_.Length() - offset)),
            {}};
  if (!spare_.empty()) {
    fill.bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  making_ = true;
  return fill;
}

void Acquisition::Make(Fill& fill) const {
  fill.bytes.resize(fill.size);
  stream_.Copy(fill.offset, fill.bytes);
}

void Acquisition::Commit(Fill fill) {
  making_ = false;
  if (fill.number == Made()) {
    ready_.push_back(std::move(fill.bytes));
  } else {  // cleared while it was made
    spare_.push_back(std::move(fill.bytes));
  }
}

std::optional<std::int64_t> Acquisition::NextFillNs() const {
  const std::uint64_t number = Made();
  if (!pacer_ || making_ || number >= Limit()) return std::nullopt;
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
  if (!pacer_) return;
  const std::uint64_t bytes = std::min(DueBytes(nowNs), (Made() + 1) * chunk_);
  ring_.Produce(bytes, bytes >= stream_.Length());
}

void Acquisition::DropTaken(std::uint64_t takenBefore) {
  for (std::uint64_t n = takenBefore; n < ring_.Taken() && !ready_.empty(); ++n) {
    spare_.push_back(std::move(ready_.front()));
    ready_.pop_front();
  }
}

std::span<const std::uint8_t> Acquisition::Poll(std::int64_t nowNs) {
  if (pacer_) {
    Advance(nowNs);
  } else {
    const std::uint64_t bytes = std::min(ring_.TakenBytes() + chunk_, stream_.Length());
    ring_.Produce(bytes, bytes == stream_.Length());
  }
  if (ring_.Taken() >= ring_.Filled() || ready_.empty()) return {};
  const std::optional<BufferSpan> next = ring_.Take();
  if (handed_.capacity() > 0) spare_.push_back(std::move(handed_));
  handed_ = std::move(ready_.front());
  ready_.pop_front();
  return std::span(handed_.data(), next->size);
}

std::int64_t Acquisition::NextDueNs() const {
  if (!pacer_) return std::numeric_limits<std::int64_t>::min();
  const std::uint64_t taken = ring_.Taken();
  const bool noMore = taken >= BuffersIn(stream_.Length()) || (ring_.Overrun() && taken >= ring_.Filled());
  return noMore ? std::numeric_limits<std::int64_t>::max() : DueInstant(taken);
}

bool Acquisition::Awaited() const { return !pacer_ && ring_.Taken() < ring_.Filled() && ready_.empty(); }

void Acquisition::ClearFilled(std::int64_t nowNs) {
  const std::uint64_t before = ring_.Taken();
  if (pacer_) {
    const std::uint64_t bytes = DueBytes(nowNs);
    ring_.Discard(bytes, bytes >= stream_.Length());
  } else {
    ring_.DiscardFilled();
  }
  DropTaken(before);
}

bool Acquisition::Overrun(std::int64_t nowNs) {
  Advance(nowNs);
  return ring_.Overrun();
}

}  // namespace simulator
