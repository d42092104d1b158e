#pragma once
// The envelope of the record stream for the live chart: for each column of
// device time, the lowest and highest count of each channel among all the
// records in it, so that a single record shows at any rate.
//
// Columns are slices of the device's time field, unwrapped into 64 bits (the
// field wraps at 2^32 ticks, about 134 s): column c of level L holds the
// ticks [c * w, (c + 1) * w) with w = ColumnTicks(L). Level 0 is 4 µs wide,
// each level twice the one below. Every record updates level 0 only; a
// column that is done is folded into the level above, so that any time span
// from 10 ms to 10 minutes can be shown at about a column per pixel, also
// after the span changed, without going through the records again.
//
// Counts are kept raw: CountsToVolts rises with the count under every range
// code, so the volts of a column's extremes are its extremes in volts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// One column: the extreme counts of each channel. Empty columns are never
/// handed out.
struct TEnvelopeColumn {
  /// The column's first tick of unwrapped device time.
  std::uint64_t Start;
  std::uint16_t Min0, Max0, Min1, Max1;

  /// A record of the channel at the range's lowest count (0) or its highest
  /// (0xFFFF), where a clipped input lies. The extremes tell it exactly, so
  /// the records' path carries no flag of its own.
  bool ClippedLow(int channel) const noexcept { return (channel == 0 ? Min0 : Min1) == 0; }
  bool ClippedHigh(int channel) const noexcept { return (channel == 0 ? Max0 : Max1) == 0xFFFF; }
};

class TEnvelope {
 public:
  static constexpr std::uint64_t TicksPerSecond = 32'000'000;
  /// Level 0's columns are 2^FinestShift ticks (4 µs) wide.
  static constexpr int FinestShift = 7;
  /// Level 15's columns are 2^22 ticks (131 ms): 10 minutes in 4,578 columns.
  static constexpr int Levels = 16;
  /// Columns kept per level: enough for a span of 4,096 pixels at any level.
  static constexpr std::size_t Capacity = 8192;

  /// Allocates its storage and touches every page of it now, so that the
  /// polling thread never waits for a fresh page (may throw std::bad_alloc).
  TEnvelope();

  /// Forgets every record: the next one starts the time axis.
  void Restart() noexcept;
  /// Adds `count` whole 8-byte records in stream order. Main thread only.
  void Add(const std::uint8_t* records, std::size_t count) noexcept;

  /// Records added since the last Restart().
  std::uint64_t Records() const noexcept { return FRecords; }
  /// Unwrapped ticks of the first and the latest record; 0 before any.
  std::uint64_t FirstTick() const noexcept { return FFirstTick; }
  std::uint64_t LastTick() const noexcept { return FNow; }

  static constexpr std::uint64_t ColumnTicks(int level) noexcept { return std::uint64_t{1} << (FinestShift + level); }
  /// The coarsest level whose columns are at most spanTicks / pixels wide,
  /// or a coarser one when the span would not fit in Capacity columns.
  static int LevelFor(std::uint64_t spanTicks, int pixels) noexcept;
  /// The non-empty columns of `level` from the one holding
  /// LastTick() - spanTicks (or the first record) to the one holding
  /// LastTick(), oldest first, into `out` (replacing its contents). The span
  /// must fit in Capacity columns of the level (LevelFor() sees to that).
  void Columns(int level, std::uint64_t spanTicks, std::vector<TEnvelopeColumn>& out) const;

 private:
  struct TCounts {
    std::uint16_t Min0, Max0, Min1, Max1;
    void Merge(const TCounts& other) noexcept;
  };
  struct TSlot {
    std::uint64_t Column;  // kNone when the slot holds no column
    TCounts Counts;
  };
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  TSlot& SlotOf(int level, std::uint64_t column) noexcept {
    return FSlots[level * Capacity + (column & (Capacity - 1))];
  }
  const TSlot& SlotOf(int level, std::uint64_t column) const noexcept {
    return FSlots[level * Capacity + (column & (Capacity - 1))];
  }
  /// Stores a finished column and folds it into the level above.
  void Close(int level, std::uint64_t column, TCounts counts) noexcept;
  void Begin(std::uint32_t time) noexcept;

  std::unique_ptr<TSlot[]> FSlots;
  /// Per level, the column still being filled and what it holds so far.
  /// Level 0's is written back by Add() after each call.
  std::array<std::uint64_t, Levels> FOpen{};
  std::array<TCounts, Levels> FOpenCounts{};
  std::uint64_t FRecords = 0;
  std::uint64_t FFirstTick = 0;
  std::uint64_t FNow = 0;
  std::uint32_t FLastTime = 0;
};
