#include "simulator/buffer_ring.h"

#include <algorithm>

namespace simulator {

std::uint64_t BufferRing::Filled() const {
  const bool shortLast = ended_ && produced_ % chunk_ != 0;
  return produced_ / chunk_ + (shortLast ? 1 : 0);
}

std::uint64_t BufferRing::TakenBytes() const { return std::min(taken_ * chunk_, produced_); }

void BufferRing::Produce(std::uint64_t bytes, bool streamEnded) {
  if (overrun_) return;
  produced_ = std::max(produced_, bytes);
  ended_ = ended_ || streamEnded;
  if (Filled() - taken_ > capacity_) {
    overrun_ = true;
    ended_ = false;
    produced_ = (taken_ + capacity_) * chunk_;
  }
}

void BufferRing::Discard(std::uint64_t bytes, bool streamEnded) {
  if (!overrun_) {
    produced_ = std::max(produced_, bytes);
    ended_ = ended_ || streamEnded;
  }
  DiscardFilled();
}

std::optional<BufferSpan> BufferRing::Take() {
  if (taken_ >= Filled()) return std::nullopt;
  const std::uint64_t offset = taken_ * chunk_;
  ++taken_;
  return BufferSpan{offset, static_cast<std::uint32_t>(std::min(chunk_, produced_ - offset))};
}

}  // namespace simulator
