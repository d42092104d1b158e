#include "viewer/run_envelope.h"

#include <algorithm>
#include <bit>

void TRunEnvelope::TCell::Merge(const TCell& other) noexcept {
  Low0 = std::min(Low0, other.Low0);
  High0 = std::max(High0, other.High0);
  Low1 = std::min(Low1, other.Low1);
  High1 = std::max(High1, other.High1);
}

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
    std::vector<TRunColumn>().swap(FKept[static_cast<std::size_t>(FFinest)]);
    ++FFinest;
  }
  column >>= FFinest - was;
  const auto finest = static_cast<std::size_t>(FFinest);
  if (FOpen[finest] == column) return;
  if (FOpen[finest] != kNone) Close(FFinest, FOpen[finest], FOpenCells[finest]);
  FOpen[finest] = column;
  FOpenCells[finest] = kEmpty;
}

void TRunEnvelope::Close(int level, std::uint64_t column, const TCell& cell) {
  const int shift = TEnvelope::FinestShift + level;
  if (level >= FFinest) {
    FKept[static_cast<std::size_t>(level)].push_back({column << shift, cell.Low0, cell.High0, cell.Low1, cell.High1});
  }
  if (level + 1 == Levels) return;
  const auto up = static_cast<std::size_t>(level + 1);
  const std::uint64_t parent = column >> 1;
  if (FOpen[up] == parent) {
    FOpenCells[up].Merge(cell);
    return;
  }
  if (FOpen[up] != kNone) Close(level + 1, FOpen[up], FOpenCells[up]);
  FOpen[up] = parent;
  FOpenCells[up] = cell;
}

void TRunEnvelope::Columns(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const {
  out.clear();
  level = std::clamp(level, FFinest, Levels - 1);
  const int shift = TEnvelope::FinestShift + level;
  const std::uint64_t first = from >> shift, last = to >> shift;
  const std::vector<TRunColumn>& kept = FKept[static_cast<std::size_t>(level)];
  auto at = std::lower_bound(kept.begin(), kept.end(), first << shift,
                             [](const TRunColumn& c, std::uint64_t tick) { return c.Start < tick; });
  for (; at != kept.end() && (at->Start >> shift) <= last; ++at) out.push_back(*at);
  // What is still being filled at this level and below, not yet folded in.
  for (int below = FFinest; below <= level; ++below) {
    const auto b = static_cast<std::size_t>(below);
    if (FOpen[b] == kNone) continue;
    const std::uint64_t column = FOpen[b] >> (level - below);
    if (column < first || column > last) continue;
    const TCell& c = FOpenCells[b];
    const std::uint64_t start = column << shift;
    auto where = std::lower_bound(out.begin(), out.end(), start,
                                  [](const TRunColumn& e, std::uint64_t tick) { return e.Start < tick; });
    if (where == out.end() || where->Start != start) {
      out.insert(where, {start, c.Low0, c.High0, c.Low1, c.High1});
    } else {
      where->Low0 = std::min(where->Low0, c.Low0);
      where->High0 = std::max(where->High0, c.High0);
      where->Low1 = std::min(where->Low1, c.Low1);
      where->High1 = std::max(where->High1, c.High1);
    }
  }
}

std::size_t TRunEnvelope::MemoryBytes() const noexcept {
  std::size_t bytes = 0;
  for (const auto& level : FKept) bytes += level.capacity() * sizeof(TRunColumn);
  return bytes;
}
