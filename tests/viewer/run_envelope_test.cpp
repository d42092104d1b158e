// A recorded run's envelope fed a run of records at a time, as the scan
// feeds it, against one record at a time: the same columns at every level,
// bit for bit (which of 0 and -0 is a column's extreme included), also as
// levels are dropped on the way.

#include "viewer/run_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct TRecords {
  std::vector<std::uint64_t> Ticks;
  std::vector<double> Volts0, Volts1;
};

/// Records at rising ticks, some sharing one, in runs long and short within
/// a column; volts from a few values, 0 and -0 among them.
TRecords MakeRecords(std::size_t count) {
  std::mt19937_64 random(7);
  const double values[] = {0.0, -0.0, 1.5, -1.5, 0.25, -2.0, 0.0, -0.0};
  TRecords records;
  std::uint64_t tick = 12345;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t kind = random() % 16;
    tick += kind < 4 ? 0 : kind < 14 ? 32 * (random() % 6) : 32 * 1000 * (random() % 50);
    records.Ticks.push_back(tick);
    records.Volts0.push_back(values[random() % 8]);
    records.Volts1.push_back(values[random() % 8]);
  }
  return records;
}

bool SameBits(const TRunColumn& a, const TRunColumn& b) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return a.Start == b.Start && bits(a.Low0) == bits(b.Low0) && bits(a.High0) == bits(b.High0) &&
         bits(a.Low1) == bits(b.Low1) && bits(a.High1) == bits(b.High1);
}

/// The same columns at every level `runs` keeps (`single` may keep finer
/// ones too).
void ExpectSameEnvelope(const TRunEnvelope& runs, const TRunEnvelope& single, std::uint64_t last, const char* what) {
  ASSERT_GE(runs.FinestLevel(), single.FinestLevel()) << what;
  for (int level = runs.FinestLevel(); level < TRunEnvelope::Levels; ++level) {
    std::vector<TRunColumn> a, b;
    runs.Columns(level, 0, last, a);
    single.Columns(level, 0, last, b);
    ASSERT_EQ(a.size(), b.size()) << what << ", level " << level;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_TRUE(SameBits(a[i], b[i])) << what << ", level " << level << ", column " << i;
    }
  }
}

TEST(RunEnvelope, aRunOfRecordsFoldsAsItsRecordsOneByOne) {
  const TRecords records = MakeRecords(50000);
  TRunEnvelope unbounded(~std::size_t{0});
  for (std::size_t k = 0; k < records.Ticks.size(); ++k) {
    unbounded.Add(records.Ticks[k], records.Volts0[k], records.Volts1[k]);
  }
  // Unbounded, and bounded so that the finest levels go while it is filled
  // (their storage reused once it holds 4,096 columns or more).
  for (const std::size_t maxColumns : {~std::size_t{0}, std::size_t{5000}, std::size_t{300}, std::size_t{40}}) {
    TRunEnvelope single(maxColumns);
    for (std::size_t k = 0; k < records.Ticks.size(); ++k) {
      single.Add(records.Ticks[k], records.Volts0[k], records.Volts1[k]);
    }
    // What the bounded one keeps, the unbounded one has too.
    ExpectSameEnvelope(single, unbounded, records.Ticks.back(), "bounded");
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{1024}, records.Ticks.size()}) {
      TRunEnvelope runs(maxColumns);
      for (std::size_t from = 0; from < records.Ticks.size(); from += chunk) {
        const std::size_t count = std::min(chunk, records.Ticks.size() - from);
        runs.AddRun(&records.Ticks[from], &records.Volts0[from], &records.Volts1[from], count);
      }
      EXPECT_EQ(runs.FinestLevel(), single.FinestLevel());
      ExpectSameEnvelope(runs, single, records.Ticks.back(), "runs");
    }
  }
}

}  // namespace
