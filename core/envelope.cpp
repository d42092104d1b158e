#include "core/envelope.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/envelope_levels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

TEnvelope::TEnvelope() : FSlots(new TSlot[Levels * Capacity]) { Restart(); }

void TEnvelope::Restart() noexcept {
  for (std::size_t i = 0; i < Levels * Capacity; ++i) FSlots[i] = {kNone, {kNoMin, kNoMax, kNoMin, kNoMax}};
  FOpen.fill(kNone);
  FRecords = 0;
  FFirstTick = FNow = 0;
  FLastTime = 0;
}

void TEnvelope::Begin(std::uint32_t time) noexcept {
  // The first record's time field is the axis's origin as it is: before the
  // first wrap the unwrapped time equals the field.
  FFirstTick = FNow = time;
  FLastTime = time;
  FOpen[0] = FNow >> FinestShift;
  FOpenCounts[0] = {kNoMin, kNoMax, kNoMin, kNoMax};
}

namespace {

/// The open level-0 column while Add() runs: scalar extremes, and with SSE2
/// extremes gathered eight records at a time in 16-bit lanes (biased by
/// 0x8000 so that the signed minimum and maximum order counts as unsigned).
struct TOpenColumn {
  std::uint16_t Min0 = kNoMin, Max0 = kNoMax, Min1 = kNoMin, Max1 = kNoMax;
#if defined(__SSE2__)
  __m128i Lows = _mm_set1_epi16(0x7FFF);
  __m128i Highs = _mm_set1_epi16(-0x8000);
  /// Whether the lanes hold records: at low rates, where records are
  /// further apart than a column is wide, they never do, and folding them
  /// anyway cost a fifth of a record's instructions.
  bool Gathered = false;

  /// Lanes 0 and 4 hold channel 0, lanes 1 and 5 channel 1.
  void FoldLanes() noexcept {
    if (!Gathered) return;
    Gathered = false;
    auto lane = [](__m128i v, int i) -> std::uint16_t {
      alignas(16) std::uint16_t lanes[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
      return static_cast<std::uint16_t>(lanes[i] ^ 0x8000);
    };
    Min0 = std::min({Min0, lane(Lows, 0), lane(Lows, 4)});
    Min1 = std::min({Min1, lane(Lows, 1), lane(Lows, 5)});
    Max0 = std::max({Max0, lane(Highs, 0), lane(Highs, 4)});
    Max1 = std::max({Max1, lane(Highs, 1), lane(Highs, 5)});
    Lows = _mm_set1_epi16(0x7FFF);
    Highs = _mm_set1_epi16(-0x8000);
  }
#else
  void FoldLanes() noexcept {}
#endif
  void Take(std::uint64_t word) noexcept {
    const auto count0 = static_cast<std::uint16_t>(word);
    const auto count1 = static_cast<std::uint16_t>(word >> 16);
    Min0 = count0 < Min0 ? count0 : Min0;
    Max0 = count0 > Max0 ? count0 : Max0;
    Min1 = count1 < Min1 ? count1 : Min1;
    Max1 = count1 > Max1 ? count1 : Max1;
  }
};

#if defined(__SSE2__)
/// The time fields of eight records (two per vector) as two vectors of four.
inline void TimesOf(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i& first, __m128i& second) noexcept {
  constexpr int kOdd = _MM_SHUFFLE(3, 1, 3, 1);
  first = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r0), _mm_castsi128_ps(r1), kOdd));
  second = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r2), _mm_castsi128_ps(r3), kOdd));
}
#endif

}  // namespace

void TEnvelope::Add(const std::uint8_t* records, std::size_t count) noexcept {
  if (count == 0) return;
  if (FRecords == 0) Begin(TimeOf(records));
  FRecords += count;
  std::uint64_t now = FNow;
  std::uint32_t last = FLastTime;
  std::uint64_t end = (FOpen[0] + 1) << FinestShift;
  TOpenColumn open;
  open.Min0 = FOpenCounts[0].Min0;
  open.Max0 = FOpenCounts[0].Max0;
  open.Min1 = FOpenCounts[0].Min1;
  open.Max1 = FOpenCounts[0].Max1;
  auto step = [&](const std::uint8_t* record) {
    std::uint64_t word;  // little-endian: count 0, count 1, time field
    std::memcpy(&word, record, 8);
    const auto time = static_cast<std::uint32_t>(word >> 32);
    // The field only runs forward: a smaller value has wrapped.
    now += static_cast<std::uint32_t>(time - last);
    last = time;
    if (now >= end) [[unlikely]] {
      open.FoldLanes();
      Close(0, FOpen[0], {open.Min0, open.Max0, open.Min1, open.Max1});
      FOpen[0] = now >> FinestShift;
      end = (FOpen[0] + 1) << FinestShift;
      open.Min0 = open.Min1 = kNoMin;
      open.Max0 = open.Max1 = kNoMax;
    }
    open.Take(word);
  };
  const std::uint8_t* record = records;
  const std::uint8_t* const stop = records + 8 * count;
#if defined(__SSE2__)
  // Eight records at a time while they stay in the open column. Each time
  // step below 2^26 ticks means the eight steps add up without wrapping, so
  // the last record's time tells where all eight lie.
  const __m128i bias = _mm_set1_epi16(-0x8000);
  for (; stop - record >= 64; record += 64) {
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record));
    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 16));
    const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 32));
    const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 48));
    __m128i times0, times1;
    TimesOf(r0, r1, r2, r3, times0, times1);
    const __m128i before0 = _mm_or_si128(_mm_slli_si128(times0, 4), _mm_cvtsi32_si128(static_cast<int>(last)));
    const __m128i before1 = _mm_or_si128(_mm_slli_si128(times1, 4), _mm_srli_si128(times0, 12));
    const __m128i steps = _mm_or_si128(_mm_sub_epi32(times0, before0), _mm_sub_epi32(times1, before1));
    const bool small = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(steps, 26), _mm_setzero_si128())) == 0xFFFF;
    const auto lastTime = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(times1, 12)));
    const std::uint32_t advance = lastTime - last;
    if (small && now + advance < end) [[likely]] {
      now += advance;
      last = lastTime;
      const __m128i x0 = _mm_xor_si128(r0, bias), x1 = _mm_xor_si128(r1, bias);
      const __m128i x2 = _mm_xor_si128(r2, bias), x3 = _mm_xor_si128(r3, bias);
      open.Lows = _mm_min_epi16(open.Lows, _mm_min_epi16(_mm_min_epi16(x0, x1), _mm_min_epi16(x2, x3)));
      open.Highs = _mm_max_epi16(open.Highs, _mm_max_epi16(_mm_max_epi16(x0, x1), _mm_max_epi16(x2, x3)));
      open.Gathered = true;
      continue;
    }
    for (int i = 0; i < 8; ++i) step(record + 8 * i);
  }
#endif
  for (; record != stop; record += 8) step(record);
  open.FoldLanes();
  FNow = now;
  FLastTime = last;
  FOpenCounts[0] = {open.Min0, open.Max0, open.Min1, open.Max1};
}

void TEnvelope::Close(int level, std::uint64_t column, TCounts counts) noexcept {
  auto keep = [this](int at, std::uint64_t done, const TCounts& c) { SlotOf(at, done) = {done, c}; };
  envelope_levels::Close(level, column, counts, FOpen, FOpenCounts, keep);
}

int TEnvelope::LevelFor(std::uint64_t spanTicks, int pixels) noexcept {
  const std::uint64_t widest = spanTicks / static_cast<std::uint64_t>(std::max(pixels, 1));
  int level = widest == 0 ? 0 : static_cast<int>(std::bit_width(widest)) - 1 - FinestShift;
  level = std::clamp(level, 0, Levels - 1);
  while (level < Levels - 1 && spanTicks / ColumnTicks(level) + 2 > Capacity) ++level;
  return level;
}

void TEnvelope::Columns(int level, std::uint64_t spanTicks, std::vector<TEnvelopeColumn>& out) const {
  out.clear();
  if (FRecords == 0) return;
  const int shift = FinestShift + level;
  const std::uint64_t from = FNow - std::min(spanTicks, FNow - FFirstTick);
  const std::uint64_t last = FNow >> shift;
  const std::uint64_t first = std::max(from >> shift, last + 1 >= Capacity ? last + 1 - Capacity : 0);
  for (std::uint64_t column = first; column <= last; ++column) {
    const TSlot& slot = SlotOf(level, column);
    if (slot.Column == column) {
      const TCounts& c = slot.Counts;
      out.push_back({column << shift, c.Min0, c.Max0, c.Min1, c.Max1});
    }
  }
  envelope_levels::AddOpenColumns(
      0, level, shift, first, last, FOpen, FOpenCounts, out,
      [](std::uint64_t start, const TCounts& c) {
        return TEnvelopeColumn{start, c.Min0, c.Max0, c.Min1, c.Max1};
      },
      [](TEnvelopeColumn& column, const TCounts& c) {
        column.Min0 = std::min(column.Min0, c.Min0);
        column.Max0 = std::max(column.Max0, c.Max0);
        column.Min1 = std::min(column.Min1, c.Min1);
        column.Max1 = std::max(column.Max1, c.Max1);
      });
}
