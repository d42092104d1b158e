/*
 * Folds records into columns of lowest and highest volts, at many widths at once. Records go into
 * the finest level's open cell; when the column changes, StartColumn() closes it, and Close()
 * keeps it and folds it upwards. A level with too many columns is dropped and FFinest rises. There
 * is no lock here: the caller must keep Columns() apart from adding.
 */
#include "viewer/run_envelope.h"

#include <algorithm>
#include <bit>

#include "core/envelope_levels.h"

void TRunEnvelope::TCell::Merge(const TCell& other) noexcept {
  Low0 = std::min(Low0, other.Low0);
  High0 = std::max(High0, other.High0);
  Low1 = std::min(Low1, other.Low1);
  High1 = std::max(High1, other.High1);
}

// For 1000000 ticks on 1000 pixels a column may be 1000 wide: bit_width is 10, so 2^9 = 512 fits,
// which is level 2 with a FinestShift of 7. Zero pixels count as one.
int TRunEnvelope::LevelFor(std::uint64_t spanTicks, int pixels) noexcept {
  const std::uint64_t widest = spanTicks / static_cast<std::uint64_t>(std::max(pixels, 1));
  const int level = widest == 0 ? 0 : static_cast<int>(std::bit_width(widest)) - 1 - TEnvelope::FinestShift;
  return std::clamp(level, 0, Levels - 1);
}

void TRunEnvelope::StartColumn(std::uint64_t column) {
  const int was = FFinest;
  auto& open = FOpen[static_cast<std::size_t>(was)];
  if (open != kNone) Close(was, open, FOpenCells[static_cast<std::size_t>(was)]);
  open = kNone;
  // Too many columns: the level goes, its columns live on in the one above.
  while (FKept[static_cast<std::size_t>(FFinest)].size() > FMaxColumns && FFinest + 1 < Levels) {
    GiveUp(FKept[static_cast<std::size_t>(FFinest)]);
    ++FFinest;
  }
  // Each level dropped halves the column's number: 13 becomes 3 after two.
  column >>= FFinest - was;
  const auto finest = static_cast<std::size_t>(FFinest);
  // After a drop, the coarser level may already have this column open, with finer columns folded
  // in; emptying its cell would lose them.
  if (FOpen[finest] == column) return;
  if (FOpen[finest] != kNone) Close(FFinest, FOpen[finest], FOpenCells[finest]);
  FOpen[finest] = column;
  FOpenCells[finest] = kEmpty;
}

void TRunEnvelope::Close(int level, std::uint64_t column, const TCell& cell) {
  auto keep = [this](int at, std::uint64_t done, const TCell& c) {
    if (at < FFinest) return;
    const int shift = TEnvelope::FinestShift + at;
    std::vector<TRunColumn>& kept = FKept[static_cast<std::size_t>(at)];
    // Grows here, so that push_back never reallocates and spare storage gets used.
    if (kept.size() == kept.capacity()) [[unlikely]]
      Grow(kept);
    kept.push_back({done << shift, c.Low0, c.High0, c.Low1, c.High1});
  };
  envelope_levels::Close(level, column, cell, FOpen, FOpenCells, keep);
}

void TRunEnvelope::Columns(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const {
  out.clear();
  level = std::clamp(level, FFinest, Levels - 1);
  const int shift = TEnvelope::FinestShift + level;
  const std::uint64_t first = from >> shift, last = to >> shift;
  const std::vector<TRunColumn>& kept = FKept[static_cast<std::size_t>(level)];
  // Kept columns are in order of Start. At a shift of 7, ticks 700 to 1200 are columns 5 to 9,
  // starting at 640 to 1152.
  auto at = std::lower_bound(kept.begin(), kept.end(), first << shift,
                             [](const TRunColumn& c, std::uint64_t tick) { return c.Start < tick; });
  for (; at != kept.end() && (at->Start >> shift) <= last; ++at) out.push_back(*at);
  // The newest records are still in open cells, not yet in FKept.
  envelope_levels::AddOpenColumns(
      FFinest, level, shift, first, last, FOpen, FOpenCells, out,
      [](std::uint64_t start, const TCell& c) {
        return TRunColumn{start, c.Low0, c.High0, c.Low1, c.High1};
      },
      [](TRunColumn& column, const TCell& c) {
        column.Low0 = std::min(column.Low0, c.Low0);
        column.High0 = std::max(column.High0, c.High0);
        column.Low1 = std::min(column.Low1, c.Low1);
        column.High1 = std::max(column.High1, c.High1);
      });
}

namespace {

/// Storage of fewer columns comes from the C library's heap, which reuses
/// it anyway.
constexpr std::size_t kSpareFrom = 4096;

}  // namespace

void TRunEnvelope::Grow(std::vector<TRunColumn>& columns) {
  const std::size_t room = columns.empty() ? 1 : 2 * columns.capacity();
  std::vector<TRunColumn> bigger;
  // Room 8192 looks in slot 13. An empty slot leaves `bigger` without storage, and reserve() then
  // allocates it.
  if (room >= kSpareFrom && std::has_single_bit(room))
    bigger.swap(FSpare[static_cast<std::size_t>(std::bit_width(room) - 1)]);
  bigger.reserve(room);
  bigger.insert(bigger.end(), columns.begin(), columns.end());
  bigger.swap(columns);
  GiveUp(bigger);
}

void TRunEnvelope::GiveUp(std::vector<TRunColumn>& columns) noexcept {
  const std::size_t room = columns.capacity();
  columns.clear();
  if (room >= kSpareFrom && std::has_single_bit(room)) {
    // A slot holds one storage; what it held before comes back in `columns` and is freed below.
    columns.swap(FSpare[static_cast<std::size_t>(std::bit_width(room) - 1)]);
    columns.clear();
  }
  std::vector<TRunColumn>().swap(columns);
}

void TRunEnvelope::ReleaseSpare() noexcept {
  // Swapping with a new vector frees the storage; clear() would keep it.
  for (auto& spare : FSpare) std::vector<TRunColumn>().swap(spare);
}

std::size_t TRunEnvelope::MemoryBytes() const noexcept {
  std::size_t bytes = 0;
  // Counts reserved room, not columns in use, and leaves out FSpare.
  for (const auto& level : FKept) bytes += level.capacity() * sizeof(TRunColumn);
  return bytes;
}
