// What the cursor reads out over the strips: the nearest column's extremes,
// marked where a record lay at its range's end.
#include "platform/qtchart/readout.h"

#include <gtest/gtest.h>

namespace {

/// Three columns at 1, 2 and 3 ms: a steady 1 V and a span, clipped at the
/// top in the middle column of channel 1.
TChartFrame ThreeColumns() {
  TChartFrame frame;
  frame.Times = {0.001, 0.002, 0.003};
  frame.Traces[0].Lows = {1.0, 1.0, 1.0};
  frame.Traces[0].Highs = {1.0, 1.0, 1.0};
  frame.Traces[1].Lows = {-2.0, 0.5, -10.0};
  frame.Traces[1].Highs = {2.0, 9.9994, -9.5};
  frame.Traces[1].Clipped = {0, TChartTrace::ClippedHigh, TChartTrace::ClippedLow};
  return frame;
}

TEST(Readout, reads_the_column_nearest_the_cursor_and_marks_a_clipped_one) {
  struct TCase {
    double Seconds;
    const char* Text;
  };
  const TCase cases[] = {
      {0.0, "0.000000 s    A/D 0: 1.000 V    A/D 1: -2.000 to 2.000 V"},
      {0.00149, "0.001490 s    A/D 0: 1.000 V    A/D 1: -2.000 to 2.000 V"},
      {0.00151, "0.001510 s    A/D 0: 1.000 V    A/D 1: 0.500 to 9.999 V (clipped)"},
      {0.0031, "0.003100 s    A/D 0: 1.000 V    A/D 1: -10.000 to -9.500 V (clipped)"},
      {0.5, "0.500000 s    A/D 0: 1.000 V    A/D 1: -10.000 to -9.500 V (clipped)"},
  };
  const TChartFrame frame = ThreeColumns();
  for (const TCase& c : cases) EXPECT_EQ(ReadoutText(frame, c.Seconds).toStdString(), c.Text) << c.Seconds;
}

TEST(Readout, a_frame_without_clip_marks_or_columns_reads_out_what_it_has) {
  TChartFrame frame = ThreeColumns();
  frame.Traces[1].Clipped.clear();  // a run's window may not know them
  EXPECT_EQ(ReadoutText(frame, 0.002).toStdString(), "0.002000 s    A/D 0: 1.000 V    A/D 1: 0.500 to 9.999 V");
  EXPECT_EQ(ReadoutText(TChartFrame{}, 0.25).toStdString(), "0.250000 s");
}

// Where the run's record tells the wall clock, it follows the device time.
TEST(Readout, tells_the_wall_clock_after_the_time_where_the_frame_knows_it) {
  TChartFrame frame = ThreeColumns();
  frame.WallClock = [](double seconds) { return seconds < 0.0015 ? "2026-12-18 01:55:03.043" : "later"; };
  EXPECT_EQ(ReadoutText(frame, 0.001).toStdString(),
            "0.001000 s (2026-12-18 01:55:03.043)    A/D 0: 1.000 V    A/D 1: -2.000 to 2.000 V");
  frame.Times.clear();
  EXPECT_EQ(ReadoutText(frame, 0.002).toStdString(), "0.002000 s (later)");
}

}  // namespace
