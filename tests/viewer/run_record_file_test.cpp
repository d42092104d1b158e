// The viewer's reading of a run record: what the program writes reads back,
// a record this reader cannot take is refused with the reason, and device
// time maps onto the record's wall clock.

#include "viewer/run_record_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "acquisition/run_record.h"
#include "tests/support/temp_folder.h"

namespace {

// The tests copy this record and change only the part they are about. It starts half a second
// before midnight in a zone one hour ahead of UTC, so small steps in device time already change
// the date.
TRunRecord WrittenRecord() {
  TRunRecord record;
  record.ProgramVersion = "0.1.0";
  record.StartWallClock = "2026-12-18T23:59:59.500+01:00";
  record.FirstTimestamp = 1000000;
  // The micro sign is written as the single byte B5. The parsed device name is expected to hold it
  // as the UTF-8 pair C2 B5, so the round trip covers the change of encoding too.
  record.Device = {"[3] Box \xB5(8180)", 3, "sigrok", "demo", std::nullopt, 20000};
  record.Ranges = {3, 6};
  record.Files = {{"run.csv", 10}};
  TRunEnd end;
  end.WallClock = "2026-12-19T00:00:10.000+01:00";
  end.Status = {"I/O error 7 occurred."};
  record.End = end;
  return record;
}

TEST(RunRecordFile, reads_back_what_the_program_writes) {
  std::string problem;
  const std::optional<TRecordedRun> run = ParseRunRecord(RunRecordJson(WrittenRecord()), problem);
  // This has to be an ASSERT, because the lines below dereference the optional.
  ASSERT_TRUE(run) << problem;
  EXPECT_EQ(run->Device, "[3] Box \xC2\xB5(8180)");
  EXPECT_EQ(run->Library, "sigrok");
  EXPECT_EQ(run->NominalRate, std::optional<std::uint64_t>(20000));
  EXPECT_EQ(run->Ranges[0]->Caption,
            "\xC2\xB1"
            "5V");
  EXPECT_EQ(run->Ranges[0]->LowVolts, -5.0);
  EXPECT_EQ(run->Ranges[0]->HighVolts, CountsToVolts(0xFFFF, 3));
  EXPECT_EQ(run->Ranges[1]->Caption, "0-1V");
  EXPECT_EQ(run->Ranges[1]->LowVolts, 0.0);
  EXPECT_EQ(run->Start, "2026-12-18T23:59:59.500+01:00");
  EXPECT_EQ(run->OffsetMinutes, 60);
  EXPECT_EQ(run->StartUtcMilliseconds, 1797634799500);  // 2026-12-18T22:59:59.500Z
  EXPECT_EQ(run->FirstTimestamp, std::optional<std::uint32_t>(1000000));
  EXPECT_TRUE(run->Ended);
  EXPECT_EQ(run->EndStatus, std::vector<std::string>{"I/O error 7 occurred."});
}

TEST(RunRecordFile, a_record_that_does_not_know_the_ranges_or_start_leaves_them_unknown) {
  TRunRecord record = WrittenRecord();
  record.Ranges.reset();
  record.StartWallClock.clear();
  std::string problem;
  const std::optional<TRecordedRun> run = ParseRunRecord(RunRecordJson(record), problem);
  ASSERT_TRUE(run) << problem;
  EXPECT_FALSE(run->Ranges[0]);
  EXPECT_FALSE(run->Ranges[1]);
  EXPECT_EQ(run->Start, "");
  // The first timestamp is still in the record here, but it has no wall clock to be tied to.
  EXPECT_EQ(WallClockAt(*run, 1.0), std::nullopt) << "no wall clock without a start";
  EXPECT_EQ(run->Device, "[3] Box \xC2\xB5(8180)");
}

TEST(RunRecordFile, a_run_that_did_not_end_reads_so) {
  TRunRecord record = WrittenRecord();
  record.End.reset();
  // The start wall clock stays in this record. Without the first timestamp no device time
  // corresponds to it, so WallClockAt below has to come back empty.
  record.FirstTimestamp.reset();
  std::string problem;
  const std::optional<TRecordedRun> run = ParseRunRecord(RunRecordJson(record), problem);
  ASSERT_TRUE(run) << problem;
  EXPECT_FALSE(run->Ended);
  EXPECT_FALSE(run->FirstTimestamp);
  EXPECT_TRUE(run->EndStatus.empty());
  EXPECT_FALSE(WallClockAt(*run, 1.0));
}

TEST(RunRecordFile, refuses_what_it_cannot_take_and_says_why) {
  const std::string good = RunRecordJson(WrittenRecord());
  // Each call edits a fresh copy of the good text, at the first match only. If the text to replace
  // is not found, replace() throws std::out_of_range, so a case that no longer fits the written
  // JSON fails instead of testing an unchanged record.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each case pairs a text with a part of the reason expected for it. A low limit of 20 V lies
  // above the high limit of about 5 V, so it is no range. The zone is cut together with the name
  // of the member after it, which ties the edit to the start, as the end's clock carries +01:00
  // too.
  const std::pair<std::string, std::string> cases[] = {
      {"", "no value at byte 0"},
      {good.substr(0, good.size() / 2), " at byte "},
      {good + "x", "text after the value"},
      {replaced("\"version\": 1", "\"version\": 2"), "its version is 2, this program reads 1"},
      {replaced("tarnwick run record", "something else"), "it is no run record"},
      {replaced("\"lowVolts\": -5", "\"lowVolts\": 20"), "its channels are not two ranges"},
      {replaced("+01:00\",\n  \"deviceTime", "\",\n  \"deviceTime"), "its start is no time"},
      {replaced("\"ended\"", "\"format\""), "a member twice"},
  };
  for (const auto& [text, why] : cases) {
    std::string problem;
    EXPECT_FALSE(ParseRunRecord(text, problem)) << why;
    EXPECT_NE(problem.find(why), std::string::npos) << problem;
  }
}

TEST(RunRecordFile, is_read_from_beside_the_log_and_none_is_no_problem) {
  TTempFolder folder("tarnwick-record");
  const std::string log = (folder.Path() / "run.csv").string();
  // The old text shows that a missing record also clears what an earlier read left in the string.
  std::string problem = "stale";
  EXPECT_FALSE(ReadRunRecord(log, problem));
  EXPECT_EQ(problem, "");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is read. The record's name replaces the log's .csv with .run.json.
  std::ofstream(folder.Path() / "run.run.json") << RunRecordJson(WrittenRecord());
  EXPECT_TRUE(ReadRunRecord(log, problem)) << problem;
  // Opening the file again truncates it, so only the lone brace is left to read.
  std::ofstream(folder.Path() / "run.run.json") << "{";
  EXPECT_FALSE(ReadRunRecord(log, problem));
  EXPECT_NE(problem, "");
}

// The record's start is the first record's device time; later times add on,
// across midnight, and in the record's own zone.
TEST(RunRecordFile, maps_device_time_onto_the_wall_clock) {
  std::string problem;
  TRunRecord record = WrittenRecord();
  const std::optional<TRecordedRun> east = ParseRunRecord(RunRecordJson(record), problem);
  // Midnight of 1 March in a year without a leap day, in a zone behind UTC by a part of an hour:
  // going back 0.3 s must reach 28 February.
  record.StartWallClock = "2026-03-01T00:00:00.250-03:30";
  const std::optional<TRecordedRun> west = ParseRunRecord(RunRecordJson(record), problem);
  ASSERT_TRUE(east && west) << problem;
  // Seconds are device time and the first record is at 1.0 s. So 1.6 is 0.6 s after the start,
  // 59.500 + 0.600, which is 00.100 on the next day, and 0.5 lies half a second before the start.
  // The entries refer to the parsed runs, which have to outlive the table.
  const struct {
    const TRecordedRun& run;
    double seconds;
    const char* expected;
  } cases[] = {
      {*east, 1.0, "2026-12-18 23:59:59.500"}, {*east, 1.6, "2026-12-19 00:00:00.100"},
      {*east, 0.5, "2026-12-18 23:59:59.000"}, {*east, 3601.0, "2026-12-19 00:59:59.500"},
      {*west, 0.7, "2026-02-28 23:59:59.950"}, {*west, 1.0, "2026-03-01 00:00:00.250"},
  };
  // A missing time is compared as "none", so it shows up as a failed case instead of an empty
  // optional being dereferenced.
  for (const auto& c : cases) EXPECT_EQ(WallClockAt(c.run, c.seconds).value_or("none"), c.expected) << c.seconds;
}

}  // namespace
