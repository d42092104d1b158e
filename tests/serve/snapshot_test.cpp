/*
 * Checks, without a server, what updates put into the snapshot and what copies bring out. An
 * update adds lines and replaces the figures and views; a copy picks the lines after a given
 * number and the columns its reader still lacks. Watch and Unwatch keep the list of spans that
 * views are wanted for.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "serve/run_snapshot.h"

namespace {

std::vector<std::string> LinesFrom(int first, int count) {
  std::vector<std::string> lines;
  for (int i = first; i < first + count; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

TEST(RunSnapshot, keeps_the_latest_lines_numbered_across_updates) {
  TRunSnapshot snapshot;
  snapshot.Update({}, {}, LinesFrom(1, 60));
  snapshot.Update({}, {}, {});
  EXPECT_TRUE(snapshot.TryUpdate({}, {}, LinesFrom(61, 90)));
  EXPECT_TRUE(snapshot.TryUpdate({}, {}, {}));
  const TRunSnapshot::TCopy all = snapshot.Copy(0);
  ASSERT_EQ(all.Lines.size(), TRunSnapshot::KeptLines);
  EXPECT_EQ(all.Lines.front().Number, 51u);
  EXPECT_EQ(all.Lines.front().Text, "Line 51");
  EXPECT_EQ(all.Lines.back().Number, 150u);
  EXPECT_EQ(all.Lines.back().Text, "Line 150");
  // Updates without lines count too: four calls, version 4.
  EXPECT_EQ(all.Version, 4u);
  const TRunSnapshot::TCopy newer = snapshot.Copy(148);
  ASSERT_EQ(newer.Lines.size(), 2u);
  EXPECT_EQ(newer.Lines.front().Text, "Line 149");
}

TEST(RunSnapshot, a_copy_holds_its_moment_and_the_columns_asked_for) {
  TRunSnapshot snapshot;
  snapshot.Watch(1000);
  std::map<int, TSpanView> views;
  views[1000].Generation = 3;
  for (std::uint64_t i = 10; i < 20; ++i) views[1000].Columns.push_back({i, 0.0f, 1.0f, 2.0f, 3.0f});
  TRunFigures figures;
  figures.Records = 5;
  snapshot.Update(figures, views, {"Started."});
  // The columns carry indexes 10 to 19, so 17 is an index, not a position: 17, 18 and 19 come
  // back.
  const TRunSnapshot::TCopy same = snapshot.Copy(0, 1000, 3, 17);
  const TRunSnapshot::TCopy other = snapshot.Copy(0, 1000, 2, 17);
  figures.Records = 6;
  snapshot.Update(figures, {}, {});
  ASSERT_TRUE(same.HasView);
  ASSERT_EQ(same.View.Columns.size(), 3u);
  EXPECT_EQ(same.View.Columns.front().Index, 17u);
  // Another generation: the envelope started again, every column goes.
  EXPECT_EQ(other.View.Columns.size(), 10u);
  EXPECT_EQ(same.Figures.Records, 5u);
  const TRunSnapshot::TCopy later = snapshot.Copy(1, 1000);
  EXPECT_EQ(later.Figures.Records, 6u);
  // Span 1000 is still watched, but the last update had no view for it, and the earlier one
  // doesn't linger.
  EXPECT_FALSE(later.HasView);
  EXPECT_TRUE(later.Lines.empty());
}

TEST(RunSnapshot, counts_the_watchers_of_each_span) {
  TRunSnapshot snapshot;
  snapshot.Watch(10'000);
  snapshot.Watch(10'000);
  snapshot.Watch(10);
  EXPECT_EQ(snapshot.WatchedSpans(), (std::vector<int>{10, 10'000}));
  // One of two watchers leaves, so the span stays listed until the second goes.
  snapshot.Unwatch(10'000);
  snapshot.Unwatch(10);
  EXPECT_EQ(snapshot.WatchedSpans(), (std::vector<int>{10'000}));
  snapshot.Unwatch(10'000);
  EXPECT_TRUE(snapshot.WatchedSpans().empty());
  EXPECT_THROW(snapshot.Watch(15), std::invalid_argument);
}

}  // namespace
