// The chart's envelope against a brute-force computation: every record of
// a stream, fed through the block processor in buffers cut anywhere, lands
// in the column of its unwrapped time at every level and time span.
#include "core/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/block_processor.h"
#include "platform/os/regional.h"

// This and the output operator stand in the global namespace with the column type, where
// argument-dependent lookup finds them from inside the vector comparison and GoogleTest. In the
// unnamed namespace below they would not be found.
bool operator==(const TEnvelopeColumn& a, const TEnvelopeColumn& b) {
  return a.Start == b.Start && a.Min0 == b.Min0 && a.Max0 == b.Max0 && a.Min1 == b.Min1 && a.Max1 == b.Max1;
}

std::ostream& operator<<(std::ostream& out, const TEnvelopeColumn& c) {
  return out << "{" << c.Start << ": " << c.Min0 << ".." << c.Max0 << ", " << c.Min1 << ".." << c.Max1 << "}";
}

namespace {

using TBytes = std::vector<std::uint8_t>;
// There are 32 million ticks in a second, so records at 10 million a second lie 3.2 ticks apart.
constexpr std::uint64_t kSecond = TEnvelope::TicksPerSecond;

struct TRecord {
  std::uint16_t Count0, Count1;
  std::uint32_t Time;
};

// Writes the low byte first whatever the byte order of the machine: count 0, count 1, then the
// time field.
void Append(TBytes& bytes, const TRecord& r) {
  const std::uint64_t word = r.Count0 | (std::uint64_t(r.Count1) << 16) | (std::uint64_t(r.Time) << 32);
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

/// Records at `rate` per second from the time field `start`, as the device
/// stamps them; counts from `counts(k)`.
TBytes Stream(std::uint64_t records, double rate, std::uint32_t start,
              const std::function<std::pair<std::uint16_t, std::uint16_t>(std::uint64_t)>& counts) {
  TBytes bytes;
  bytes.reserve(records * 8);
  for (std::uint64_t k = 0; k < records; ++k) {
    // Each time is worked out from k and truncated, so rounding does not add up: at 10 million
    // records a second, records 0 to 5 fall on ticks 0, 3, 6, 9, 12 and 16.
    const auto ticks = static_cast<std::uint64_t>(static_cast<double>(k) * kSecond / rate);
    const auto [c0, c1] = counts(k);
    // The cast keeps the low 32 bits, which makes the field wrap past 2^32 by itself.
    Append(bytes, {c0, c1, static_cast<std::uint32_t>(start + ticks)});
  }
  return bytes;
}

std::function<std::pair<std::uint16_t, std::uint16_t>(std::uint64_t)> RandomCounts(unsigned seed) {
  // The generator is shared, so copies of the returned function continue one sequence instead of
  // each repeating it. One draw gives both counts, from its low and high halves.
  auto random = std::make_shared<std::mt19937>(seed);
  return [random](std::uint64_t) {
    const auto word = (*random)();
    return std::pair{static_cast<std::uint16_t>(word), static_cast<std::uint16_t>(word >> 16)};
  };
}

/// The envelope worked out record by record: the unwrapped time of each
/// record, its column at `level`, and the columns the span reaches back to.
std::vector<TEnvelopeColumn> BruteForce(const TBytes& stream, int level, std::uint64_t span) {
  std::unordered_map<std::uint64_t, TEnvelopeColumn> columns;
  // A column is 2^shift ticks wide, and each level doubles the width of the one below.
  const int shift = TEnvelope::FinestShift + level;
  std::uint64_t first = 0, now = 0;
  std::uint32_t last = 0;
  for (std::size_t i = 0; i + 8 <= stream.size(); i += 8) {
    const auto c0 = static_cast<std::uint16_t>(stream[i] | (stream[i + 1] << 8));
    const auto c1 = static_cast<std::uint16_t>(stream[i + 2] | (stream[i + 3] << 8));
    const std::uint32_t time =
        stream[i + 4] | (stream[i + 5] << 8) | (stream[i + 6] << 16) | (std::uint32_t(stream[i + 7]) << 24);
    if (i == 0) {
      // The first record sets the origin of the time axis from its raw field; there is no earlier
      // one to measure a step from.
      first = now = time;
    } else {
      // From 0xFFFFFFF0 to 0x10 this gives 32. A field smaller than the one before therefore
      // counts as a wrap, and the unwrapped time never goes back.
      now += static_cast<std::uint32_t>(time - last);  // each step forward, modulo 2^32
    }
    last = time;
    const std::uint64_t start = (now >> shift) << shift;
    // When the column exists, try_emplace leaves it as it is and the record widens its extremes
    // below. A fresh column starts with the record's own counts, so no artificial minimum or
    // maximum is needed.
    auto [at, fresh] = columns.try_emplace(start, TEnvelopeColumn{start, c0, c0, c1, c1});
    if (!fresh) {
      at->second.Min0 = std::min(at->second.Min0, c0);
      at->second.Max0 = std::max(at->second.Max0, c0);
      at->second.Min1 = std::min(at->second.Min1, c1);
      at->second.Max1 = std::max(at->second.Max1, c1);
    }
  }
  std::vector<TEnvelopeColumn> shown;
  if (columns.empty()) return shown;
  // Limiting the span to the time recorded keeps the subtraction from going below the first
  // record. Rounding down then includes the whole column at the left edge: with 8-tick columns,
  // now at 100 and a span of 30, 70 becomes 64.
  const std::uint64_t from = ((now - std::min(span, now - first)) >> shift) << shift;
  for (const auto& [start, column] : columns) {
    if (start >= from) shown.push_back(column);
  }
  // The map yields its columns in no fixed order, while the comparison needs them by time.
  std::sort(shown.begin(), shown.end(),
            [](const TEnvelopeColumn& a, const TEnvelopeColumn& b) { return a.Start < b.Start; });
  return shown;
}

// The envelope is checked directly, so the notices the processor sends are dropped.
class TNoReadings final : public TReadingsNotice {
 public:
  void PostReadings() override {}
};

/// A block processor feeding an envelope, as the window runs it.
struct TChartedProcessor {
  // The state keeps the address of a member, so an object of this type must stay where it is: a
  // copy would go on feeding the envelope of the original.
  TChartedProcessor() { processor.State.Envelope = &envelope; }
  /// The stream in buffers of the sizes `cut` gives, one after another.
  void Feed(const TBytes& stream, std::size_t from, std::size_t to, const std::function<std::size_t()>& cut) {
    while (from < to) {
      // The last buffer is cut to what remains. A size of zero would never advance the loop, so
      // cut must return at least 1.
      const std::size_t size = std::min(cut(), to - from);
      processor.ProcessBlock(stream.data() + from, static_cast<std::uint32_t>(size));
      from += size;
    }
  }
  TNoReadings readings;
  TEnvelope envelope;
  // It is declared after readings because its initializer uses that member, and members are built
  // in order of declaration.
  TBlockProcessor processor{readings, DecimalSymbol};
};

std::vector<TEnvelopeColumn> Shown(const TEnvelope& envelope, int level, std::uint64_t span) {
  std::vector<TEnvelopeColumn> columns;
  envelope.Columns(level, span, columns);
  return columns;
}

// Make builds the bytes on request, and the generators inside start from fixed seeds, so repeated
// calls give the same stream.
struct TStreamCase {
  const char* Name;
  std::function<TBytes()> Make;
};

// Later tests pick the spike as entry 1 and the wrap as entry 2, so new streams belong at the end.
const std::vector<TStreamCase> kStreams = {
    {"10 M records/s, random counts", [] { return Stream(300'000, 10e6, 0, RandomCounts(1)); }},
    {"one-record spike among 10 M records/s",
     [] {
       // One record out of 400,000 differs, and in both channels at once, so losing a single
       // record anywhere in the path would show.
       return Stream(400'000, 10e6, 123, [](std::uint64_t k) {
         return k == 333'333 ? std::pair<std::uint16_t, std::uint16_t>{0xFFFF, 0}
                             : std::pair<std::uint16_t, std::uint16_t>{0x8000, 0x8000};
       });
     }},
    {"the time field's wrap", [] { return Stream(600'000, 10e6, 0xFFF00000u, RandomCounts(2)); }},
    {"100 k records/s from the simulator's default start", [] { return Stream(200'000, 100e3, 0, RandomCounts(3)); }},
    {"1,000 records/s: more columns than a level keeps", [] { return Stream(20'000, 1e3, 77, RandomCounts(4)); }},
    {"a pause of 3 s and sparse records",
     [] {
       // The first part lasts 10 ms and the second starts 3 s after the first one began, which
       // leaves a long stretch of time without records.
       TBytes bytes = Stream(50'000, 5e6, 1000, RandomCounts(5));
       const TBytes later = Stream(500, 20e3, 1000 + 3 * kSecond, RandomCounts(6));
       bytes.insert(bytes.end(), later.begin(), later.end());
       return bytes;
     }},
    {"random time fields",
     [] {
       // About half of the steps go to a smaller field and count as wraps, so the unwrapped time
       // soon runs far beyond 32 bits and records lie far apart.
       TBytes bytes;
       std::mt19937 random(7);
       for (int k = 0; k < 5000; ++k) {
         Append(bytes, {static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                        static_cast<std::uint32_t>(random())});
       }
       return bytes;
     }},
};

// Make returns a new source of sizes each time, so one stream's cuts do not depend on how many
// were drawn for another.
struct TCutCase {
  const char* Name;
  std::function<std::function<std::size_t()>()> Make;
};

// 16384 is a multiple of 8 and keeps records whole; 1021 is 127 * 8 + 5, so there the cut moves
// through the record from buffer to buffer.
const std::vector<TCutCase> kCuts = {
    {"the device's 16384-byte buffers", [] { return [] { return std::size_t{16384}; }; }},
    {"1021-byte buffers, split mid-record", [] { return [] { return std::size_t{1021}; }; }},
    {"random sizes from 1 to 3000 bytes",
     [] {
       auto random = std::make_shared<std::mt19937>(11);
       // Adding 1 after the remainder keeps the size off zero, which Feed could not get past.
       return [random] { return std::size_t{1} + (*random)() % 3000; };
     }},
};

/// Spans against chart widths in pixels, from the shortest to the longest.
const std::vector<std::pair<std::uint64_t, int>> kViews = {
    {kSecond / 100, 1000}, {kSecond / 20, 640}, {kSecond / 2, 1000}, {10 * kSecond, 1200}, {600 * kSecond, 300},
};

TEST(Envelope, every_record_lands_in_its_column_at_every_span_whatever_the_buffers) {
  for (const TStreamCase& stream : kStreams) {
    const TBytes bytes = stream.Make();
    for (const TCutCase& cut : kCuts) {
      TChartedProcessor charted;
      charted.Feed(bytes, 0, bytes.size(), cut.Make());
      EXPECT_EQ(charted.envelope.Records(), bytes.size() / 8);
      for (const auto& [span, pixels] : kViews) {
        // The reference is computed at the level the envelope chooses, so this test checks what
        // the columns hold; the choice of level has its own test below.
        const int level = TEnvelope::LevelFor(span, pixels);
        EXPECT_EQ(Shown(charted.envelope, level, span), BruteForce(bytes, level, span))
            << stream.Name << ", " << cut.Name << ", span " << span << " ticks at level " << level;
      }
    }
  }
}

TEST(Envelope, every_level_holds_the_whole_stream_that_fits_in_it) {
  for (const TStreamCase& stream : kStreams) {
    const TBytes bytes = stream.Make();
    TChartedProcessor charted;
    charted.Feed(bytes, 0, bytes.size(), [] { return std::size_t{4099}; });
    for (int level = 0; level < TEnvelope::Levels; ++level) {
      // A span of n column widths can touch n + 1 columns, as it seldom starts on a boundary. Two
      // less than the capacity therefore still fits, with one column to spare.
      const std::uint64_t span = (TEnvelope::Capacity - 2) * TEnvelope::ColumnTicks(level);
      EXPECT_EQ(Shown(charted.envelope, level, span), BruteForce(bytes, level, span))
          << stream.Name << ", level " << level;
    }
  }
}

TEST(Envelope, a_change_of_span_between_buffers_shows_everything_so_far_at_the_new_span) {
  // The field wraps after 65536 ticks, or 20480 records, which falls in the third step of the
  // loop. Views are therefore taken both before and after the wrap.
  const TBytes bytes = Stream(400'000, 10e6, 0xFFFF0000u, RandomCounts(8));
  TChartedProcessor charted;
  std::size_t fed = 0;
  int step = 0;
  while (fed < bytes.size()) {
    // 77,777 is 9722 * 8 + 1, so most steps would end inside a record. Its bytes wait in the
    // processor, and BruteForce likewise ignores the incomplete tail.
    const std::size_t next = std::min(bytes.size(), fed + 77'777);
    charted.Feed(bytes, fed, next, [] { return std::size_t{16381}; });
    fed = next;
    const auto& [span, pixels] = kViews[step++ % kViews.size()];
    const int level = TEnvelope::LevelFor(span, pixels);
    const TBytes sofar(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fed));
    EXPECT_EQ(Shown(charted.envelope, level, span), BruteForce(sofar, level, span)) << "after " << fed << " bytes";
  }
}

TEST(Envelope, a_single_record_spike_shows_in_the_coarsest_column) {
  const TBytes bytes = kStreams[1].Make();
  TChartedProcessor charted;
  charted.Feed(bytes, 0, bytes.size(), [] { return std::size_t{16384}; });
  // 0.1 s of records shown in 10 s on a 300-pixel chart: 1/3 s per pixel.
  const int level = TEnvelope::LevelFor(10 * kSecond, 300);
  const auto columns = Shown(charted.envelope, level, 10 * kSecond);
  ASSERT_FALSE(columns.empty());
  // Both extremes come from the same record, so they must meet in one column; the other columns
  // hold 0x8000 alone.
  const auto spike = std::count_if(columns.begin(), columns.end(),
                                   [](const TEnvelopeColumn& c) { return c.Max0 == 0xFFFF && c.Min1 == 0; });
  EXPECT_EQ(spike, 1);
}

TEST(Envelope, follows_the_time_field_through_its_wrap_without_a_jump) {
  const TBytes bytes = kStreams[2].Make();  // 60 ms from 0xFFF00000
  TChartedProcessor charted;
  charted.Feed(bytes, 0, bytes.size(), [] { return std::size_t{16384}; });
  EXPECT_EQ(charted.envelope.FirstTick(), 0xFFF00000u);
  // The product is 1,919,996.8 and is truncated as in Stream. The wrap comes 1,048,576 ticks after
  // the start, so the last tick needs more than 32 bits.
  EXPECT_EQ(charted.envelope.LastTick() - charted.envelope.FirstTick(), static_cast<std::uint64_t>(599'999 * 3.2));
  EXPECT_GT(charted.envelope.LastTick(), std::uint64_t{1} << 32);
  // The columns run on evenly across the wrap: no gap, no step back.
  const int level = TEnvelope::LevelFor(kSecond / 10, 1000);
  const auto columns = Shown(charted.envelope, level, kSecond / 10);
  // Starting at 1 compares each column with its predecessor and does nothing for fewer than two
  // columns.
  for (std::size_t i = 1; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].Start - columns[i - 1].Start, TEnvelope::ColumnTicks(level)) << i;
  }
}

TEST(Envelope, restart_forgets_every_record_and_the_time_axis) {
  TChartedProcessor charted;
  const TBytes first = Stream(10'000, 10e6, 5'000'000, RandomCounts(9));
  charted.Feed(first, 0, first.size(), [] { return std::size_t{16384}; });
  // The first stream ends on a whole record, so the processor carries no bytes over into the
  // second one, which this call would not clear.
  charted.envelope.Restart();
  EXPECT_EQ(charted.envelope.Records(), 0u);
  EXPECT_TRUE(Shown(charted.envelope, 0, kSecond).empty());
  // The new start, 64, is below the old times. If the old axis were kept, it would be taken for a
  // wrap and FirstTick would not be 64.
  const TBytes second = Stream(10'000, 10e6, 64, RandomCounts(10));
  charted.Feed(second, 0, second.size(), [] { return std::size_t{16384}; });
  EXPECT_EQ(charted.envelope.FirstTick(), 64u);
  for (int level : {0, 5, 15}) {
    EXPECT_EQ(Shown(charted.envelope, level, kSecond), BruteForce(second, level, kSecond)) << level;
  }
}

TEST(Envelope, chooses_columns_no_wider_than_a_pixel_and_no_more_than_it_keeps) {
  struct TCase {
    std::uint64_t Span;
    int Pixels;
  };
  for (const TCase& c : std::vector<TCase>{{kSecond / 100, 1000},
                                           {kSecond / 100, 2500},
                                           {kSecond, 640},
                                           {10 * kSecond, 1000},
                                           {600 * kSecond, 1920},
                                           {600 * kSecond, 100}}) {
    const int level = TEnvelope::LevelFor(c.Span, c.Pixels);
    const std::uint64_t width = TEnvelope::ColumnTicks(level);
    // The 2 allows for the columns that the span covers only in part at its two ends.
    EXPECT_LE(c.Span / width + 2, TEnvelope::Capacity) << c.Span << " at " << c.Pixels;
    // At most a pixel wide, unless the level below would not keep the span.
    if (width > c.Span / static_cast<std::uint64_t>(c.Pixels) && level > 0) {
      // Being wider than a pixel is accepted only when columns half as wide would no longer fit in
      // the capacity.
      EXPECT_GT(c.Span / (width / 2) + 2, TEnvelope::Capacity) << c.Span << " at " << c.Pixels;
    }
    // And not needlessly narrow: twice as wide would exceed a pixel.
    if (level < TEnvelope::Levels - 1) {
      // One second on 640 pixels is 50,000 ticks per pixel: a width of 32,768 passes because twice
      // that is more than a pixel, while 16,384 would fail.
      EXPECT_GT(2 * width, c.Span / static_cast<std::uint64_t>(c.Pixels)) << c.Span << " at " << c.Pixels;
    }
  }
}

TEST(Envelope, a_column_is_clipped_exactly_where_a_record_lay_at_the_range_end) {
  // 10 million records a second, so that most records take the eight-wide
  // path; near the ends (1, 0xFFFE) is not clipped.
  constexpr double kRate = 10e6;
  struct TClip {
    std::uint64_t Record;
    int Channel;
    bool High;
  };
  // The last two are neighbouring records, 3 ticks apart, at opposite ends of the same channel, so
  // the two marks must be kept apart even in a shared column.
  const TClip clips[] = {{12'345, 0, true}, {54'321, 0, false}, {77'777, 1, true}, {77'778, 1, false}};
  const TBytes bytes = Stream(100'000, kRate, 0x1000, [&](std::uint64_t k) {
    // The other records alternate between the counts right next to the ends, so a limit that is
    // off by one would mark columns with no clip in them.
    std::uint16_t counts[2] = {static_cast<std::uint16_t>(k % 2 == 0 ? 1 : 0xFFFE), 0x8000};
    for (const TClip& clip : clips)
      if (clip.Record == k) counts[clip.Channel] = clip.High ? 0xFFFF : 0;
    return std::make_pair(counts[0], counts[1]);
  });
  TEnvelope envelope;
  for (std::size_t at = 0; at < bytes.size() / 8;) {
    const std::size_t count = std::min<std::size_t>(bytes.size() / 8 - at, 1021);  // buffers cut anywhere
    // Add takes a number of whole records and not of bytes, hence the factor 8 in the address
    // alone. 1021 leaves 5 records after the groups of eight.
    envelope.Add(bytes.data() + 8 * at, count);
    at += count;
  }
  for (int level = 0; level < TEnvelope::Levels; level += 3) {
    std::vector<TEnvelopeColumn> columns;
    // 10 ms is 320,000 ticks, just the length of the stream, so the columns of the four clips are
    // among those returned.
    envelope.Columns(level, kSecond / 100, columns);
    ASSERT_FALSE(columns.empty());
    int marked = 0;
    for (const TEnvelopeColumn& column : columns) {
      const std::uint64_t end = column.Start + TEnvelope::ColumnTicks(level);
      for (int channel = 0; channel < 2; ++channel) {
        for (const bool high : {false, true}) {
          const bool expected = std::any_of(std::begin(clips), std::end(clips), [&](const TClip& clip) {
            // The same truncating formula as in Stream, so the tick is the one the record was
            // stamped with and cannot land in a neighbouring column through rounding.
            const auto tick = 0x1000 + static_cast<std::uint64_t>(static_cast<double>(clip.Record) * kSecond / kRate);
            // The end is exclusive: a record exactly on a boundary belongs to the column that
            // starts there.
            return clip.Channel == channel && clip.High == high && tick >= column.Start && tick < end;
          });
          const bool clipped = high ? column.ClippedHigh(channel) : column.ClippedLow(channel);
          EXPECT_EQ(clipped, expected) << "level " << level << " column " << column.Start << " channel " << channel;
          marked += clipped ? 1 : 0;
        }
      }
    }
    // Each clipped record marks one column (two share one when columns are wide).
    EXPECT_GE(marked, 3) << "level " << level;
  }
}

}  // namespace
