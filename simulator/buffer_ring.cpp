#include "simulator/buffer_ring.h"

#include <algorithm>

namespace simulator {

std::uint64_t BufferRing::Filled() const {
  const bool shortLast = FEnded && FProduced % FChunk != 0;
  return FProduced / FChunk + (shortLast ? 1 : 0);
}

std::uint64_t BufferRing::TakenBytes() const { return std::min(FTaken * FChunk, FProduced); }

void BufferRing::Produce(std::uint64_t bytes, bool streamEnded) {
  if (FOverrun) return;
  FProduced = std::max(FProduced, bytes);
  FEnded = FEnded || streamEnded;
  if (Filled() - FTaken > FCapacity) {
    FOverrun = true;
    FEnded = false;
    FProduced = (FTaken + FCapacity) * FChunk;
  }
}

void BufferRing::Discard(std::uint64_t bytes, bool streamEnded) {
  if (!FOverrun) {
    FProduced = std::max(FProduced, bytes);
    FEnded = FEnded || streamEnded;
  }
  DiscardFilled();
}

std::optional<BufferSpan> BufferRing::Take() {
  if (FTaken >= Filled()) return std::nullopt;
  const std::uint64_t offset = FTaken * FChunk;
  ++FTaken;
  return BufferSpan{offset, static_cast<std::uint32_t>(std::min(FChunk, FProduced - offset))};
}

}  // namespace simulator
