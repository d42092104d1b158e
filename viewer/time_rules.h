#pragma once
// The rules of a log's time column, apart from any file: the µs field only
// runs forward and wraps at 2^27 µs, so each step is the difference modulo
// the wrap; a step much longer than the run's usual ones is a gap (records
// missing); a step of half the wrap or more cannot be told from a step back.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/log_lines.h"

/// The device's ticks in a µs of the log's time column.
constexpr std::uint64_t LogTicksPerMicrosecond = 32;

/// The µs from one record's field to the next's, across a wrap.
constexpr std::uint32_t MicrosecondStep(std::uint32_t from, std::uint32_t to) noexcept {
  return (to - from) & (MicrosecondsWrap - 1);
}

/// The unwrapped ticks of a record whose field is `to`, after one at `tick`
/// whose field was `from`.
constexpr std::uint64_t UnwrapTicks(std::uint64_t tick, std::uint32_t from, std::uint32_t to) noexcept {
  return tick + std::uint64_t{MicrosecondStep(from, to)} * LogTicksPerMicrosecond;
}

/// Whether a step may as well be one back across the wrap (67 s or more).
constexpr bool StepMayGoBack(std::uint32_t step) noexcept { return step >= MicrosecondsWrap / 2; }

/// The longest step that is not a gap, after `records` records spanning
/// `spanTicks`: four average steps, and 2 µs (for rates where most steps
/// are 0 or 1 µs).
constexpr std::uint64_t GapLimit(std::uint64_t spanTicks, std::uint64_t records) noexcept {
  return spanTicks / LogTicksPerMicrosecond * 4 / records + 2;
}

/// What a gap from field `from` to field `to` is called: its length, or
/// both readings when it may be a step back.
std::string StepProblem(std::uint32_t from, std::uint32_t to);

/// A run's time, record by record: the unwrapped tick of each, and whether
/// the step to it is a gap. The gap limit is looked at again as the run
/// goes on (at every power of two records, and every `renewEvery`).
class TRunTime {
 public:
  explicit TRunTime(std::uint64_t renewEvery) noexcept : FRenewEvery(renewEvery) {}

  enum class TStep { Forward, Gap };
  /// Takes the next record's field, unless the step to it is a gap: then
  /// LastMicroseconds() still holds the record before, for naming the gap,
  /// and Advance() takes it (a gap is taken forward all the same, so that
  /// the rest of a run is kept).
  TStep Next(std::uint32_t microseconds) noexcept {
    if (FRecords == 0) [[unlikely]] {
      FTick = FStartTick = std::uint64_t{microseconds} * LogTicksPerMicrosecond;
      FLast = microseconds;
      FRecords = 1;
      return TStep::Forward;
    }
    if (MicrosecondStep(FLast, microseconds) > FGapLimit) [[unlikely]]
      return TStep::Gap;
    Advance(microseconds);
    return TStep::Forward;
  }
  /// Takes the next record's field, after the first.
  void Advance(std::uint32_t microseconds) noexcept {
    FTick = UnwrapTicks(FTick, FLast, microseconds);
    FLast = microseconds;
    if (FRecords == FRenewAt) [[unlikely]]
      Renew();
    ++FRecords;
  }
  /// Next() for each of `count` fields in turn, each one's tick into
  /// `ticks`, up to the first whose step is a gap; returns how many were
  /// taken (`count` when none is a gap). The scan's way: between two
  /// renewals of the limit, each record is a compare and an add.
  std::size_t Take(const std::uint32_t* fields, std::uint64_t* ticks, std::size_t count) noexcept {
    std::size_t taken = 0;
    while (taken < count) {
      if (FRecords == 0 || FRecords == FRenewAt) [[unlikely]] {
        if (Next(fields[taken]) == TStep::Gap) return taken;
        ticks[taken++] = FTick;
        continue;
      }
      const std::uint64_t before = FRenewAt - FRecords;
      const std::size_t end = taken + (count - taken < before ? count - taken : static_cast<std::size_t>(before));
      const std::size_t stop = TakeSteadily(fields, ticks, taken, end);
      FRecords += stop - taken;
      taken = stop;
      if (stop != end) return taken;
    }
    return taken;
  }

  std::uint64_t Tick() const noexcept { return FTick; }
  std::uint32_t LastMicroseconds() const noexcept { return FLast; }
  /// Records taken.
  std::uint64_t Records() const noexcept { return FRecords; }

 private:
  /// Looks at the limit again, and says when it is next looked at: the next
  /// power of two records, or multiple of FRenewEvery.
  void Renew() noexcept {
    FGapLimit = GapLimit(FTick - FStartTick, FRecords);
    const std::uint64_t power = std::bit_ceil(FRecords + 1);
    const std::uint64_t multiple = (FRecords / FRenewEvery + 1) * FRenewEvery;
    FRenewAt = power < multiple ? power : multiple;
  }
  /// Takes fields[from] to fields[end - 1] with the limit as it is, up to a
  /// gap; returns the index it stopped at.
  std::size_t TakeSteadily(const std::uint32_t* fields, std::uint64_t* ticks, std::size_t from,
                           std::size_t end) noexcept {
    // Locals: the stores to `ticks` could otherwise be the members.
    const std::uint64_t limit = FGapLimit;
    std::uint64_t tick = FTick;
    std::uint32_t last = FLast;
    std::size_t k = from;
    for (; k < end; ++k) {
      const std::uint32_t step = MicrosecondStep(last, fields[k]);
      if (step > limit) [[unlikely]]
        break;
      tick += std::uint64_t{step} * LogTicksPerMicrosecond;
      last = fields[k];
      ticks[k] = tick;
    }
    FTick = tick;
    FLast = last;
    return k;
  }

  std::uint64_t FRenewEvery;
  std::uint64_t FTick = 0;
  std::uint64_t FStartTick = 0;
  std::uint32_t FLast = 0;
  std::uint64_t FRecords = 0;
  std::uint64_t FGapLimit = ~std::uint64_t{0};
  /// The record count at which Advance() looks at the limit again: the
  /// second record's (the first has no step).
  std::uint64_t FRenewAt = 1;
};
