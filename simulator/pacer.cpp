#include "simulator/pacer.h"

#include <limits>

namespace simulator {

std::uint64_t Pacer::RecordsDue(std::int64_t nowNs) const {
  if (nowNs <= startNs_) return 0;
  const auto elapsedNs = static_cast<unsigned __int128>(nowNs - startNs_);
  return static_cast<std::uint64_t>(elapsedNs * rate_ / 1'000'000'000u);
}

std::int64_t Pacer::InstantOf(std::uint64_t records) const {
  // The least elapsed time e with floor(e * rate / 1e9) >= records.
  const unsigned __int128 elapsedNs = (static_cast<unsigned __int128>(records) * 1'000'000'000u + rate_ - 1) / rate_;
  const auto latest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max() - startNs_);
  return elapsedNs > latest ? std::numeric_limits<std::int64_t>::max()
                            : startNs_ + static_cast<std::int64_t>(elapsedNs);
}

}  // namespace simulator
