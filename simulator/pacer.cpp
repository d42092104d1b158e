#include "simulator/pacer.h"

namespace simulator {

std::uint64_t Pacer::RecordsDue(std::int64_t nowNs) const {
  if (nowNs <= startNs_) return 0;
  const auto elapsedNs = static_cast<unsigned __int128>(nowNs - startNs_);
  return static_cast<std::uint64_t>(elapsedNs * rate_ / 1'000'000'000u);
}

}  // namespace simulator
