#include "core/envelope.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint16_t kNoMin = 0xFFFF;
constexpr std::uint16_t kNoMax = 0;

std::uint32_t TimeOf(const std::uint8_t* record) noexcept {
  std::uint32_t time;
  std::memcpy(&time, record + 4, 4);
  return time;
}

}  // namespace

void TEnvelope::TCounts::Merge(const TCounts& other) noexcept {
  Min0 = std::min(Min0, other.Min0);
  Max0 = std::max(Max0, other.Max0);
  Min1 = std::min(Min1, other.Min1);
  Max1 = std::max(Max1, other.Max1);
}

TEnvelope::TEnvelope() : slots_(new TSlot[Levels * Capacity]) { Restart(); }

void TEnvelope::Restart() noexcept {
  for (std::size_t i = 0; i < Levels * Capacity; ++i) slots_[i] = {kNone, {kNoMin, kNoMax, kNoMin, kNoMax}};
  open_.fill(kNone);
  records_ = 0;
  firstTick_ = now_ = 0;
  lastTime_ = 0;
}

void TEnvelope::Begin(std::uint32_t time) noexcept {
  // The first record's time field is the axis's origin as it is: before the
  // first wrap the unwrapped time equals the field.
  firstTick_ = now_ = time;
  lastTime_ = time;
  open_[0] = now_ >> FinestShift;
  openCounts_[0] = {kNoMin, kNoMax, kNoMin, kNoMax};
}

void TEnvelope::Add(const std::uint8_t* records, std::size_t count) noexcept {
  if (count == 0) return;
  if (records_ == 0) Begin(TimeOf(records));
  records_ += count;
  std::uint64_t now = now_;
  std::uint32_t last = lastTime_;
  std::uint64_t end = (open_[0] + 1) << FinestShift;
  TCounts open = openCounts_[0];
  for (const std::uint8_t* record = records, *stop = records + 8 * count; record != stop; record += 8) {
    std::uint64_t word;  // little-endian: count 0, count 1, time field
    std::memcpy(&word, record, 8);
    const auto time = static_cast<std::uint32_t>(word >> 32);
    // The field only runs forward: a smaller value has wrapped.
    now += static_cast<std::uint32_t>(time - last);
    last = time;
    if (now >= end) [[unlikely]] {
      Close(0, open_[0], open);
      open_[0] = now >> FinestShift;
      end = (open_[0] + 1) << FinestShift;
      open = {kNoMin, kNoMax, kNoMin, kNoMax};
    }
    const auto count0 = static_cast<std::uint16_t>(word);
    const auto count1 = static_cast<std::uint16_t>(word >> 16);
    open.Min0 = count0 < open.Min0 ? count0 : open.Min0;
    open.Max0 = count0 > open.Max0 ? count0 : open.Max0;
    open.Min1 = count1 < open.Min1 ? count1 : open.Min1;
    open.Max1 = count1 > open.Max1 ? count1 : open.Max1;
  }
  now_ = now;
  lastTime_ = last;
  openCounts_[0] = open;
}

void TEnvelope::Close(int level, std::uint64_t column, const TCounts& counts) noexcept {
  SlotOf(level, column) = {column, counts};
  if (level + 1 == Levels) return;
  const int up = level + 1;
  const std::uint64_t parent = column >> 1;
  if (open_[up] == parent) {
    openCounts_[up].Merge(counts);
    return;
  }
  if (open_[up] != kNone) Close(up, open_[up], openCounts_[up]);
  open_[up] = parent;
  openCounts_[up] = counts;
}

int TEnvelope::LevelFor(std::uint64_t spanTicks, int pixels) noexcept {
  const std::uint64_t widest = spanTicks / static_cast<std::uint64_t>(std::max(pixels, 1));
  int level = widest == 0 ? 0 : std::bit_width(widest) - 1 - FinestShift;
  level = std::clamp(level, 0, Levels - 1);
  while (level < Levels - 1 && spanTicks / ColumnTicks(level) + 2 > Capacity) ++level;
  return level;
}

void TEnvelope::Columns(int level, std::uint64_t spanTicks, std::vector<TEnvelopeColumn>& out) const {
  out.clear();
  if (records_ == 0) return;
  const int shift = FinestShift + level;
  const std::uint64_t from = now_ - std::min(spanTicks, now_ - firstTick_);
  const std::uint64_t last = now_ >> shift;
  const std::uint64_t first = std::max(from >> shift, last + 1 >= Capacity ? last + 1 - Capacity : 0);
  for (std::uint64_t column = first; column <= last; ++column) {
    const TSlot& slot = SlotOf(level, column);
    if (slot.Column == column) {
      const TCounts& c = slot.Counts;
      out.push_back({column << shift, c.Min0, c.Max0, c.Min1, c.Max1});
    }
  }
  // What is still being filled at this level and below, not yet folded in.
  for (int below = 0; below <= level; ++below) {
    if (open_[below] == kNone) continue;
    const std::uint64_t column = open_[below] >> (level - below);
    if (column < first || column > last) continue;
    const TCounts& c = openCounts_[below];
    const std::uint64_t start = column << shift;
    auto at = std::lower_bound(out.begin(), out.end(), start,
                               [](const TEnvelopeColumn& e, std::uint64_t tick) { return e.Start < tick; });
    if (at == out.end() || at->Start != start) {
      out.insert(at, {start, c.Min0, c.Max0, c.Min1, c.Max1});
    } else {
      at->Min0 = std::min(at->Min0, c.Min0);
      at->Max0 = std::max(at->Max0, c.Max0);
      at->Min1 = std::min(at->Min1, c.Min1);
      at->Max1 = std::max(at->Max1, c.Max1);
    }
  }
}
