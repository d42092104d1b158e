#pragma once
// The levels of a min/max envelope: column c of level L holds the ticks
// [c * w, (c + 1) * w) with w = 2^(shift + L); a column that is done is kept
// and folded into the open column of the level above. The live chart's
// envelope (raw counts, a ring of columns per level) and a recorded run's
// (volts, whole levels, the finest dropped as they grow) fold alike; only
// what a cell holds and how a finished column is kept differ.
//
// A cell has Merge(const TCell&). `open[L]` is level L's open column
// (NoColumn for none) and `cells[L]` what it holds so far.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace envelope_levels {

inline constexpr std::uint64_t NoColumn = ~std::uint64_t{0};

/// Keeps `column` of `level` through keep(level, column, cell), then folds it
/// into the open column of the level above; an open column there that is
/// another one is closed the same way, after the new one took its place.
/// A loop, not a recursion: the live chart closes a column every few
/// records.
template <class TCell, std::size_t Levels, class TKeep>
void Close(int level, std::uint64_t column, TCell cell, std::array<std::uint64_t, Levels>& open,
           std::array<TCell, Levels>& cells, TKeep& keep) {
  for (;;) {
    keep(level, column, cell);
    const auto up = static_cast<std::size_t>(level) + 1;
    if (up == Levels) return;
    const std::uint64_t parent = column >> 1;
    if (open[up] == parent) {
      cells[up].Merge(cell);
      return;
    }
    const std::uint64_t done = open[up];
    const TCell doneCell = cells[up];
    open[up] = parent;
    cells[up] = cell;
    if (done == NoColumn) return;
    level += 1;
    column = done;
    cell = doneCell;
  }
}

/// What is still being filled at `level` and the levels from `lowest` up to
/// it, not yet folded into `out`'s kept columns of `level` (oldest first,
/// Start their first tick): merged into them where it falls in columns
/// first to last, through merge(column, cell), or inserted as make(start,
/// cell).
template <class TColumn, class TCell, std::size_t Levels, class TMake, class TMerge>
void AddOpenColumns(int lowest, int level, int shift, std::uint64_t first, std::uint64_t last,
                    const std::array<std::uint64_t, Levels>& open, const std::array<TCell, Levels>& cells,
                    std::vector<TColumn>& out, TMake make, TMerge merge) {
  for (int below = lowest; below <= level; ++below) {
    const auto b = static_cast<std::size_t>(below);
    if (open[b] == NoColumn) continue;
    const std::uint64_t column = open[b] >> (level - below);
    if (column < first || column > last) continue;
    const std::uint64_t start = column << shift;
    auto at = std::lower_bound(out.begin(), out.end(), start,
                               [](const TColumn& c, std::uint64_t tick) { return c.Start < tick; });
    if (at == out.end() || at->Start != start) {
      out.insert(at, make(start, cells[b]));
    } else {
      merge(*at, cells[b]);
    }
  }
}

}  // namespace envelope_levels
