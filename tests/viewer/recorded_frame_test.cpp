// A recorded run's frame with its run record: the strips take the recorded
// ranges, the span and the readout get the wall clock, the figures name the
// device and its rate, and a run that did not end says so. Without a record
// the frame stays as it was.

#include "viewer/recorded_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "acquisition/run_record.h"
#include "core/number_text.h"

namespace {

// Both traces start with the same caption, limits and data, so a test can tell which channel a
// change came from. The single figure already in the list shows whether later ones are put before
// or behind it.
TChartFrame FrameOfOneSecond() {
  TChartFrame frame;
  frame.From = 1.0;
  frame.To = 2.0;
  frame.Times = {1.25, 1.75};
  for (TChartTrace& trace : frame.Traces) {
    trace.Caption = "A/D";
    trace.Low = 0.1;
    trace.High = 0.2;
    trace.Lows = {0.12, 0.13};
    trace.Highs = {0.18, 0.19};
  }
  frame.Figures = {"Records 100,000"};
  return frame;
}

// The record is written to JSON and parsed again, so the tests work on what a reader gets from the
// text, not on the struct that was filled in. The first timestamp, 1000000 µs, is the 1.0 s at
// which FrameOfOneSecond starts, so the left edge of the frame falls exactly on the start wall
// clock.
TLogRunRecord Recorded(bool ended, std::vector<std::string> status = {"Stopped."}, bool knowsRanges = true) {
  TRunRecord record;
  record.StartWallClock = "2026-12-18T01:55:03.042+01:00";
  record.FirstTimestamp = 1000000;
  record.Device = {"[0] Simulated DAQ(8180)", 0, "simulator", std::nullopt, std::nullopt, 100000};
  if (knowsRanges) record.Ranges = {3, 6};
  record.Files = {{"run.csv", 100000}};
  if (ended) {
    // The end must exist before its status is set. For a run that did not end the optional stays
    // empty, which is what tells the two kinds apart.
    record.End.emplace();
    record.End->Status = std::move(status);
  }
  TLogRunRecord log;
  log.Run = ParseRunRecord(RunRecordJson(record), log.Problem);
  return log;
}

bool HasFigure(const TChartFrame& frame, const std::string& figure) {
  return std::find(frame.Figures.begin(), frame.Figures.end(), figure) != frame.Figures.end();
}

TEST(RecordedFrame, scales_the_strips_to_the_recorded_ranges) {
  TChartFrame frame = FrameOfOneSecond();
  ApplyRunRecord(Recorded(true), frame);
  // The literal is split because a hex escape takes every hex digit that follows, so the 5 of 5V
  // would become part of it. The sign is a single byte here, not the two bytes of UTF-8.
  EXPECT_EQ(frame.Traces[0].Caption,
            "A/D 0 \xB1"
            "5V");
  EXPECT_EQ(frame.Traces[0].Low, -5.0);
  // The upper limit is the voltage of the highest count, 0xFFFF, in range code 3, so it is
  // computed by the same conversion instead of being written as 5.0.
  EXPECT_EQ(frame.Traces[0].High, CountsToVolts(0xFFFF, 3));
  EXPECT_EQ(frame.Traces[1].Caption, "A/D 1 0-1V");
  EXPECT_EQ(frame.Traces[1].Low, 0.0);
  EXPECT_EQ(frame.Traces[1].High, CountsToVolts(0xFFFF, 6));
  EXPECT_EQ(frame.Traces[0].Lows, (std::vector<double>{0.12, 0.13}));  // the data stay
}

TEST(RecordedFrame, a_record_that_does_not_know_the_ranges_leaves_the_strips_fitted_to_the_trace) {
  TChartFrame frame = FrameOfOneSecond();
  const TChartFrame before = frame;
  ApplyRunRecord(Recorded(true, {"Stopped."}, false), frame);
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_EQ(frame.Traces[channel].Caption, before.Traces[channel].Caption);
    EXPECT_EQ(frame.Traces[channel].Low, 0.1);
    EXPECT_EQ(frame.Traces[channel].High, 0.2);
  }
  EXPECT_TRUE(HasFigure(frame, "[0] Simulated DAQ(8180), " + CountText(100000) + " records/s")) << "the rest is read";
}

TEST(RecordedFrame, tells_the_wall_clock_of_the_span_and_of_any_time) {
  TChartFrame frame = FrameOfOneSecond();
  ApplyRunRecord(Recorded(true), frame);
  // The frame runs from 1.0 s to 2.0 s and the first record was at 1.0 s, so the span starts at
  // 03.042 and ends one second later at 04.042.
  EXPECT_TRUE(HasFigure(frame, "Shown 2026-12-18 01:55:03.042 to 01:55:04.042"));
  ASSERT_TRUE(frame.WallClock);
  // 1.5 s is half a second after the first record: 03.042 + 0.500 = 03.542.
  EXPECT_EQ(frame.WallClock(1.5), "2026-12-18 01:55:03.542");
  // Across midnight the end has its date too.
  TChartFrame day = FrameOfOneSecond();
  // From 1.0 s to 86401.0 s is 86400 s, exactly one day, so both ends show the same time of day on
  // different dates.
  day.To = 86401.0;
  ApplyRunRecord(Recorded(true), day);
  EXPECT_TRUE(HasFigure(day, "Shown 2026-12-18 01:55:03 to 2026-12-19 01:55:03"))
      << "a span of 10 s or more is shown to the second";
}

TEST(RecordedFrame, names_the_device_and_its_rate_after_the_runs_own_figures) {
  TChartFrame frame = FrameOfOneSecond();
  ApplyRunRecord(Recorded(true), frame);
  EXPECT_EQ(frame.Figures.front(), "Records 100,000");
  // The rate grouped as the region says.
  EXPECT_TRUE(HasFigure(frame, "[0] Simulated DAQ(8180), " + CountText(100000) + " records/s"));
  // The three are the figure the frame came with, the shown span and the device with its rate.
  EXPECT_EQ(frame.Figures.size(), 3u) << "a run that stopped cleanly says nothing more";
}

TEST(RecordedFrame, says_how_a_run_ended_that_did_not_stop_cleanly_or_did_not_end) {
  TChartFrame failed = FrameOfOneSecond();
  ApplyRunRecord(Recorded(true, {"I/O error 7 occurred."}), failed);
  EXPECT_TRUE(HasFigure(failed, "Ended: I/O error 7 occurred."));
  TChartFrame unended = FrameOfOneSecond();
  ApplyRunRecord(Recorded(false), unended);
  EXPECT_TRUE(HasFigure(unended, "Not ended"));
}

TEST(RecordedFrame, without_a_record_stays_as_it_was_and_an_unreadable_one_says_why) {
  TChartFrame frame = FrameOfOneSecond();
  // A default record has neither a run nor a problem, so the frame can be used again below for the
  // unreadable record.
  ApplyRunRecord(TLogRunRecord{}, frame);
  EXPECT_EQ(frame.Traces[0].Caption, "A/D");
  EXPECT_EQ(frame.Traces[0].Low, 0.1);
  EXPECT_EQ(frame.Figures, std::vector<std::string>{"Records 100,000"});
  EXPECT_FALSE(frame.WallClock);
  TLogRunRecord broken;
  broken.Problem = "its version is 2, this program reads 1";
  ApplyRunRecord(broken, frame);
  EXPECT_TRUE(HasFigure(frame, "Run record not read: its version is 2, this program reads 1"));
  EXPECT_EQ(frame.Traces[0].Low, 0.1);
}

}  // namespace
