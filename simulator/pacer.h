#pragma once
// Real-time pacing without drift: the records due are always computed from
// the start instant, never accumulated from intervals.

#include <cstdint>

namespace simulator {

class Pacer {
 public:
  /// `rate` records per second from the monotonic instant `startNs` on.
  Pacer(std::uint32_t rate, std::int64_t startNs) : FRate(rate), FStartNs(startNs) {}

  /// Records due by `nowNs`: elapsed time x rate, rounded down.
  std::uint64_t RecordsDue(std::int64_t nowNs) const;

  /// The first instant by which `records` are due (the largest instant
  /// there is when that lies beyond it).
  std::int64_t InstantOf(std::uint64_t records) const;

  std::uint32_t Rate() const { return FRate; }

 private:
  std::uint32_t FRate;
  std::int64_t FStartNs;
};

}  // namespace simulator
