/*
 * Passes bytes from a writer to a taker through a fixed block used as a circle. Write copies in
 * behind the filled bytes; Take lends out a stretch without copying and frees it at the following
 * Take, so lent bytes still count as filled and cannot be overwritten.
 */
#include "sigrok/record_ring.h"

#include <algorithm>
#include <cstring>

namespace sigrok {

std::size_t RingCapacity(std::uint64_t rate) {
  constexpr std::uint64_t kLeast = std::uint64_t{256} << 10;
  constexpr std::uint64_t kMost = std::uint64_t{256} << 20;
  return static_cast<std::size_t>(std::clamp(2 * 8 * rate, kLeast, kMost));
}

// Left uninitialised: a large block comes straight from the system as pages
// that are mapped only when first written.
TRecordRing::TRecordRing(std::size_t capacity, std::size_t maxBuffer)
    : FCapacity(capacity), FMaxBuffer(maxBuffer), FBytes(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

bool TRecordRing::Write(std::span<const std::uint8_t> bytes) {
  const std::lock_guard lock(FMutex);
  if (FEnded) return false;
  if (FFilled + bytes.size() > FCapacity) {
    FOverrun = true;
    FEnded = true;
    return false;
  }
  const std::size_t head = (FTail + FFilled) % FCapacity;
  // The copy splits at the block's end: with capacity 64, tail 40 and 16 filled, 24 bytes go as 8
  // at 56 and 16 at 0.
  const std::size_t first = std::min(bytes.size(), FCapacity - head);
  std::memcpy(FBytes.get() + head, bytes.data(), first);
  std::memcpy(FBytes.get(), bytes.data() + first, bytes.size() - first);
  FFilled += bytes.size();
  return true;
}

std::span<const std::uint8_t> TRecordRing::Take() {
  bool ended = false;
  return Take(ended);
}

std::span<const std::uint8_t> TRecordRing::Take(bool& ended) {
  const std::lock_guard lock(FMutex);
  FTail = (FTail + FHeld) % FCapacity;
  FFilled -= FHeld;
  // Stops at the block's end to stay contiguous; bytes that wrapped round come with the next Take.
  FHeld = std::min({FFilled, FMaxBuffer, FCapacity - FTail});
  ended = FEnded && FHeld == 0;
  return {FBytes.get() + FTail, FHeld};
}

void TRecordRing::Clear() {
  const std::lock_guard lock(FMutex);
  // The tail moves to where the writer goes on. An overrun or end already noted stays.
  FTail = (FTail + FFilled) % FCapacity;
  FFilled = 0;
  FHeld = 0;
}

void TRecordRing::MarkEnded() {
  const std::lock_guard lock(FMutex);
  FEnded = true;
}

bool TRecordRing::Overrun() const {
  const std::lock_guard lock(FMutex);
  return FOverrun;
}

}  // namespace sigrok
