/*
 * Converts between instants and records due since the start, in 128-bit integers so that the
 * products cannot overflow.
 */
#include "simulator/pacer.h"

#include <limits>

namespace simulator {

std::uint64_t Pacer::RecordsDue(std::int64_t nowNs) const {
  if (nowNs <= FStartNs) return 0;
  const auto elapsedNs = static_cast<unsigned __int128>(nowNs - FStartNs);
  return static_cast<std::uint64_t>(elapsedNs * FRate / 1'000'000'000u);
}

// Rounding up makes it match RecordsDue(): at rate 3, one record is due after 333,333,334 ns, not
// 333,333,333.
std::int64_t Pacer::InstantOf(std::uint64_t records) const {
  // The least elapsed time e with floor(e * rate / 1e9) >= records.
  const unsigned __int128 elapsedNs = (static_cast<unsigned __int128>(records) * 1'000'000'000u + FRate - 1) / FRate;
  const auto latest = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max() - FStartNs);
  return elapsedNs > latest ? std::numeric_limits<std::int64_t>::max()
                            : FStartNs + static_cast<std::int64_t>(elapsedNs);
}

}  // namespace simulator
