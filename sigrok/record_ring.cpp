#include "sigrok/record_ring.h"

#include <algorithm>
#include <cstring>

namespace sigrok {

TRecordRing::TRecordRing(std::size_t capacity, std::size_t maxBuffer) : FBytes(capacity), FMaxBuffer(maxBuffer) {}

bool TRecordRing::Write(std::span<const std::uint8_t> bytes) {
  const std::lock_guard lock(FMutex);
  if (FOverrun || FFilled + bytes.size() > FBytes.size()) {
    FOverrun = true;
    return false;
  }
  const std::size_t head = (FTail + FFilled) % FBytes.size();
  const std::size_t first = std::min(bytes.size(), FBytes.size() - head);
  std::memcpy(FBytes.data() + head, bytes.data(), first);
  std::memcpy(FBytes.data(), bytes.data() + first, bytes.size() - first);
  FFilled += bytes.size();
  return true;
}

std::span<const std::uint8_t> TRecordRing::Take() {
  const std::lock_guard lock(FMutex);
  FTail = (FTail + FHeld) % FBytes.size();
  FFilled -= FHeld;
  FHeld = std::min({FFilled, FMaxBuffer, FBytes.size() - FTail});
  return {FBytes.data() + FTail, FHeld};
}

void TRecordRing::Clear() {
  const std::lock_guard lock(FMutex);
  FTail = (FTail + FFilled) % FBytes.size();
  FFilled = 0;
  FHeld = 0;
}

bool TRecordRing::Overrun() const {
  const std::lock_guard lock(FMutex);
  return FOverrun;
}

}  // namespace sigrok
