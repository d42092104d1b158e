#include "simulator/buffer_plan.h"

#include <algorithm>
#include <limits>

#include "simulator/record_generator.h"

namespace simulator {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

/// Whether every buffer of `chunk` bytes fills within `flushNs` at `rate`:
/// from its first byte, at most chunk / 8 rounded up more records are due,
/// and at least flushNs x rate rounded down come within flushNs.
bool AlwaysFull(std::uint32_t chunk, const std::optional<Pacer>& pacer, std::optional<std::int64_t> flushNs) {
  if (!pacer || !flushNs) return true;
  const std::uint64_t within =
      static_cast<std::uint64_t>(static_cast<unsigned __int128>(*flushNs) * pacer->Rate() / 1'000'000'000u);
  return (std::uint64_t{chunk} + kRecordBytes - 1) / kRecordBytes <= within;
}

}  // namespace

BufferPlan::BufferPlan(std::uint64_t length, std::uint32_t chunk, std::optional<Pacer> pacer,
                       std::optional<std::int64_t> flushNs)
    : FLength(length),
      FChunk(chunk),
      FPacer(pacer),
      FFlushNs(AlwaysFull(chunk, pacer, flushNs) ? std::nullopt : flushNs) {}

std::int64_t BufferPlan::ProducedBy(std::uint64_t end) const {
  if (!FPacer) return std::numeric_limits<std::int64_t>::min();
  // A replayed file's last, short record is due as a whole one.
  const std::uint64_t records = end <= FLength / kRecordBytes * kRecordBytes ? (end + kRecordBytes - 1) / kRecordBytes
                                                                             : FLength / kRecordBytes + 1;
  return FPacer->InstantOf(records);
}

BufferPlan::Buffer BufferPlan::Full(std::uint64_t offset) const {
  if (offset >= FLength) return {offset, 0, kNever};
  const std::uint64_t end = std::min<std::uint64_t>(offset + FChunk, FLength);
  return {offset, static_cast<std::uint32_t>(end - offset), ProducedBy(end)};
}

BufferPlan::Buffer BufferPlan::Flushed(std::uint64_t offset) const {
  const Buffer full = Full(offset);
  const std::int64_t first = ProducedBy(offset + 1);
  if (full.size == 0 || first > kNever - *FFlushNs) return full;
  const std::int64_t flushAt = first + *FFlushNs;
  if (full.dueNs <= flushAt) return full;
  // Not full by then, so not at the stream's end either: whole records only.
  const std::uint64_t end = FPacer->RecordsDue(flushAt) * kRecordBytes;
  return {offset, static_cast<std::uint32_t>(end - offset), flushAt};
}

BufferPlan::Buffer BufferPlan::PlanNext() {
  const Buffer next = Flushed(FNextOffset);
  FNextOffset += next.size;
  return next;
}

BufferPlan::Buffer BufferPlan::At(std::uint64_t number) {
  if (!FFlushNs) return Full(number * FChunk);
  while (number - FFirst >= FKept.size()) FKept.push_back(PlanNext());
  return FKept[number - FFirst];
}

void BufferPlan::Forget(std::uint64_t number) {
  if (!FFlushNs) return;
  for (; FFirst < number; ++FFirst) {
    if (FKept.empty()) {
      PlanNext();  // never kept: only where the next one begins counts
    } else {
      FKept.pop_front();
    }
  }
}

}  // namespace simulator
