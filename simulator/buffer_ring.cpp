/*
 * Turns a growing count of stream bytes into the end positions of filled buffers, queued oldest
 * first. Produce() and Flush() add ends through Fill(), which stops the ring for good at the first
 * one it has no room for. Take() and the discards move the start of the oldest waiting buffer
 * forward.
 */
#include "simulator/buffer_ring.h"

#include <algorithm>

namespace simulator {

bool BufferRing::Fill(std::uint64_t end) {
  if (FFilledEnds.size() >= FCapacity) {
    FOverrun = true;
    FEnded = false;
    // What the device made past the last filled buffer is lost, so Produced() falls back to the
    // end of what can still be taken.
    FProduced = FilledEnd();
    return false;
  }
  FFilledEnds.push_back(end);
  return true;
}

void BufferRing::FillProduced() {
  while (FilledEnd() + FChunk <= FProduced)
    if (!Fill(FilledEnd() + FChunk)) return;
  if (FEnded && FProduced > FilledEnd()) Fill(FProduced);
}

void BufferRing::Produce(std::uint64_t bytes, bool streamEnded) {
  if (FOverrun) return;
  FProduced = std::max(FProduced, bytes);
  FEnded = FEnded || streamEnded;
  FillProduced();
}

void BufferRing::Flush(std::uint64_t bytes) {
  Produce(bytes, false);
  if (!FOverrun && bytes > FilledEnd()) Fill(bytes);
}

void BufferRing::DiscardFilled() {
  FTaken += FFilledEnds.size();
  FTakenBytes = FilledEnd();
  FFilledEnds.clear();
}

void BufferRing::Discard(std::uint64_t bytes, bool streamEnded) {
  DiscardFilled();
  if (FOverrun) return;
  FProduced = std::max(FProduced, bytes);
  FEnded = FEnded || streamEnded;
  // Counted, not filled one by one: a clear may come long after the start.
  const std::uint64_t full = (FProduced - FTakenBytes) / FChunk;
  // With a chunk of 100, 50 bytes taken and 380 produced, three buffers are counted and the next
  // begins at 350.
  FTaken += full;
  FTakenBytes += full * FChunk;
  if (FEnded && FProduced > FTakenBytes) {
    ++FTaken;
    FTakenBytes = FProduced;
  }
}

std::optional<BufferSpan> BufferRing::Take() {
  if (FFilledEnds.empty()) return std::nullopt;
  const BufferSpan span{FTakenBytes, static_cast<std::uint32_t>(FFilledEnds.front() - FTakenBytes)};
  ++FTaken;
  FTakenBytes = FFilledEnds.front();
  FFilledEnds.pop_front();
  return span;
}

}  // namespace simulator
