#pragma once
// The envelope of a recorded run: for each column of unwrapped device time,
// the lowest and highest volts of each channel. Its columns are TEnvelope's
// (the same widths and boundaries, so a recorded run shows as it did live),
// with levels up to days wide for the whole of a long run. Memory stays
// bounded: once a level holds more than a set number of columns it is
// dropped, and what is finer than the finest level kept is read back from
// the file (TLogScan). Its levels fold as TEnvelope's do
// (core/envelope_levels.h); its cells hold volts, and it keeps whole levels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/envelope.h"
#include "core/envelope_levels.h"

/// One column: the extreme volts of each channel. Empty columns are never
/// handed out.
struct TRunColumn {
  /// The column's first tick of unwrapped device time.
  std::uint64_t Start;
  double Low0, High0, Low1, High1;
  bool operator==(const TRunColumn&) const = default;
};

class TRunEnvelope {
 public:
  /// Level 39's columns are 2^46 ticks (25 days) wide.
  static constexpr int Levels = 40;
  static constexpr std::uint64_t ColumnTicks(int level) noexcept {
    return std::uint64_t{1} << (TEnvelope::FinestShift + level);
  }
  /// The coarsest level whose columns are at most spanTicks / pixels wide.
  static int LevelFor(std::uint64_t spanTicks, int pixels) noexcept;

  /// Records go to `finest` and the levels above it; a level is dropped
  /// once it holds more than maxColumns columns.
  explicit TRunEnvelope(std::size_t maxColumns = std::size_t{1} << 19, int finest = 0)
      : FMaxColumns(maxColumns), FFinest(finest) {}

  /// Adds one record at `tick` of unwrapped device time (never less than
  /// the last record's).
  void Add(std::uint64_t tick, double volts0, double volts1) {
    const std::uint64_t column = tick >> (TEnvelope::FinestShift + FFinest);
    if (column != FOpen[static_cast<std::size_t>(FFinest)]) [[unlikely]]
      StartColumn(column);
    TCell& cell = FOpenCells[static_cast<std::size_t>(FFinest)];
    cell.Low0 = volts0 < cell.Low0 ? volts0 : cell.Low0;
    cell.High0 = volts0 > cell.High0 ? volts0 : cell.High0;
    cell.Low1 = volts1 < cell.Low1 ? volts1 : cell.Low1;
    cell.High1 = volts1 > cell.High1 ? volts1 : cell.High1;
  }

  /// Add() for each of `count` records in turn, their ticks, and volts of
  /// each channel, in arrays: the records of a column folded in one loop,
  /// with no look at the column between them.
  void AddRun(const std::uint64_t* ticks, const double* volts0, const double* volts1, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
      const std::uint64_t column = ticks[i] >> (TEnvelope::FinestShift + FFinest);
      if (column != FOpen[static_cast<std::size_t>(FFinest)]) [[unlikely]]
        StartColumn(column);
      const std::size_t end = ColumnEnd(ticks, i, count);
      FoldInto(FOpenCells[static_cast<std::size_t>(FFinest)], volts0, volts1, i, end);
      i = end;
    }
  }

  /// The finest level whose columns are all kept.
  int FinestLevel() const noexcept { return FFinest; }
  /// The non-empty columns of `level` (at least FinestLevel()) that hold
  /// ticks from `from` to `to`, oldest first, into `out` (replacing its
  /// contents).
  void Columns(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const;
  /// Bytes held by the kept columns.
  std::size_t MemoryBytes() const noexcept;
  /// Frees the storage kept for reuse (see FSpare), once no more records
  /// come.
  void ReleaseSpare() noexcept;

 private:
  struct TCell {
    double Low0, High0, Low1, High1;
    void Merge(const TCell& other) noexcept;
  };
  static constexpr std::uint64_t kNone = envelope_levels::NoColumn;
  static constexpr TCell kEmpty = {1e300, -1e300, 1e300, -1e300};

  void StartColumn(std::uint64_t column);
  /// Doubles the room of a level's columns (as push_back would), in
  /// storage given up before where there is some of that size.
  void Grow(std::vector<TRunColumn>& columns);
  /// Keeps the storage of `columns` for reuse, when it is large enough to
  /// be worth it; leaves `columns` empty.
  void GiveUp(std::vector<TRunColumn>& columns) noexcept;
  /// The end of the records from `from` on that lie in the finest level's
  /// open column: ticks never fall, so eight at a time while the eighth is
  /// in it, then one at a time.
  std::size_t ColumnEnd(const std::uint64_t* ticks, std::size_t from, std::size_t count) const noexcept {
    const int shift = TEnvelope::FinestShift + FFinest;
    const std::uint64_t open = FOpen[static_cast<std::size_t>(FFinest)];
    std::size_t end = from + 1;
    while (end + 8 <= count && ticks[end + 7] >> shift == open) end += 8;
    while (end < count && ticks[end] >> shift == open) ++end;
    return end;
  }
  /// Folds records `from` to `end` - 1 into `cell`, in their order, as Add()
  /// does one: the earlier of two equal extremes (0 and -0) stays.
  static void FoldInto(TCell& into, const double* volts0, const double* volts1, std::size_t from,
                       std::size_t end) noexcept {
    TCell cell = into;  // in registers through the loop
    for (std::size_t k = from; k < end; ++k) {
      cell.Low0 = volts0[k] < cell.Low0 ? volts0[k] : cell.Low0;
      cell.High0 = volts0[k] > cell.High0 ? volts0[k] : cell.High0;
      cell.Low1 = volts1[k] < cell.Low1 ? volts1[k] : cell.Low1;
      cell.High1 = volts1[k] > cell.High1 ? volts1[k] : cell.High1;
    }
    into = cell;
  }
  /// Keeps a finished column (when its level is kept) and folds it into the
  /// level above.
  void Close(int level, std::uint64_t column, const TCell& cell);

  std::size_t FMaxColumns;
  int FFinest = 0;
  std::array<std::vector<TRunColumn>, Levels> FKept;
  /// Storage the levels gave up as they grew or were dropped, by the base 2
  /// logarithm of its capacity, for the next level that grows to that
  /// capacity: its pages are written already. A fresh page costs a fault
  /// and the system's zeroing, and the levels below the finest kept grow to
  /// tens of megabytes each before they are dropped: on a long run, most of
  /// the envelope's time went there.
  std::array<std::vector<TRunColumn>, 64> FSpare;
  /// Per level, the column being filled (kNone for none) and what it holds.
  std::array<std::uint64_t, Levels> FOpen = MakeNone();
  std::array<TCell, Levels> FOpenCells{};

  static std::array<std::uint64_t, Levels> MakeNone() noexcept {
    std::array<std::uint64_t, Levels> none;
    none.fill(kNone);
    return none;
  }
};
