// The run record beside the log: what a headless run's record says agrees
// with its log, a killed run's says it did not end, a split series' names
// every file, and no record where none belongs.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/e2e/simulated_log.h"
#include "tests/e2e/small_tmpfs.h"
#include "tests/support/json_value.h"

namespace {

using namespace e2e;

// Milliseconds and a numeric offset are both required: 2024-01-02T03:04:05.678+01:00 matches,
// while the same time ending in Z does not.
const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");

class RunRecord : public Program {
 protected:
  // `name` is relative to the test's folder and may lead into a subfolder, as "small/run.run.json"
  // does. A missing file fails the test here but does not stop it: the parse below still runs.
  testjson::TValue RecordOf(const std::string& name) const {
    const fs::path path = FFolder / name;
    EXPECT_TRUE(fs::exists(path)) << path;
    return testjson::Parse(ContentOf(path));
  }

  /// The files the folder holds whose names end in `suffix`.
  std::vector<std::string> FilesEndingIn(const std::string& suffix) const {
    std::vector<std::string> names;
    // The iterator does not descend into subfolders and gives entries in no set order, so compare
    // the result with at most one name or sort it first.
    for (const auto& entry : fs::directory_iterator(FFolder)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(suffix)) names.push_back(name);
    }
    return names;
  }
};

/// The data lines of a log file, its header left out.
std::uint64_t DataLines(const fs::path& file) {
  // Counts LFs, so a last line without one is not counted. A header and three records give 4 - 1 =
  // 3; an empty file gives 0 instead of wrapping below zero.
  const std::string text = ContentOf(file);
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return lines == 0 ? 0 : lines - 1;
}

std::uint32_t FirstTimestamp(const fs::path& file) {
  const std::string text = ContentOf(file);
  // stoul stops at the comma after the first number. The log needs at least one record: with
  // nothing after the header, stoul throws.
  return static_cast<std::uint32_t>(std::stoul(text.substr(kHeader.size())));
}

TEST_F(RunRecord, of_a_headless_run_holds_every_field_and_agrees_with_the_log) {
  // The same text configures the run and the check of its log; if they differed, the recomputed
  // records would not match the file.
  const std::string simulation = "rate 20000";
  const TExit exit =
      Run({"--headless", "--seconds", "0.6", "--log", "run.csv", "--range0", "±5V", "--range1", "0-1V"}, simulation);
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  // The log is proved against the simulator first, so its record count and last timestamp can
  // serve below as the expected values. Codes 3 and 6 are the ±5V and 0-1V asked for above.
  const TLogCheck log = CheckSimulatedLog(FFolder / "run.csv", simulation, {3, 6});
  ASSERT_EQ(log.problem, "");
  const testjson::TValue record = RecordOf("run.run.json");

  EXPECT_EQ(record["format"].Text, "tarnwick run record");
  EXPECT_EQ(record["version"].Unsigned(), 1u);
  EXPECT_EQ(record["program"]["name"].Text, "tarnwick");
  EXPECT_FALSE(record["program"]["version"].Text.empty());
  EXPECT_TRUE(record["ended"].Bool);
  EXPECT_TRUE(std::regex_match(record["start"].Text, kIsoTime)) << record["start"].Text;
  // The record holds the micro sign as two UTF-8 bytes, although the windows-1252 log's header
  // holds it as the single byte B5.
  EXPECT_EQ(record["deviceTime"]["unit"].Text, "\xC2\xB5s");
  EXPECT_EQ(record["deviceTime"]["firstTimestamp"].Unsigned(), FirstTimestamp(FFolder / "run.csv"));
  // 134217728 is 2^27, the number of values a 32-bit time has left after the shift right by 5 that
  // CheckSimulatedLog applies.
  EXPECT_EQ(record["deviceTime"]["wrapsAt"].Unsigned(), 134217728u);

  const testjson::TValue& device = record["device"];
  EXPECT_EQ(device["name"].Text, "[0] Simulated DAQ(8180)");
  EXPECT_EQ(device["index"].Unsigned(), 0u);
  EXPECT_EQ(device["library"].Text, "simulator");
  EXPECT_TRUE(device["driver"].IsNull());
  EXPECT_TRUE(device["connection"].IsNull());
  EXPECT_EQ(device["nominalRate"].Unsigned(), 20000u);

  ASSERT_EQ(record["channels"].Items.size(), 2u);
  EXPECT_EQ(record["channels"][0]["column"].Text, "A/D 0");
  EXPECT_EQ(record["channels"][0]["code"].Unsigned(), 3u);
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // 5 of "5V" would become part of the escape.
  EXPECT_EQ(record["channels"][0]["caption"].Text,
            "\xC2\xB1"
            "5V");
  // From -5 V to 5 V is a span of 10 V over 65536 counts. Dividing by a power of two is exact in a
  // double, so plain equality holds if the record's text keeps every digit.
  EXPECT_EQ(record["channels"][0]["voltsPerCount"].Number(), 10.0 / 65536);
  EXPECT_EQ(record["channels"][0]["lowVolts"].Number(), -5.0);
  EXPECT_EQ(record["channels"][1]["code"].Unsigned(), 6u);
  EXPECT_EQ(record["channels"][1]["caption"].Text, "0-1V");
  EXPECT_EQ(record["channels"][1]["voltsPerCount"].Number(), 1.0 / 65536);

  EXPECT_EQ(record["log"]["encoding"].Text, "windows-1252");
  ASSERT_EQ(record["log"]["files"].Items.size(), 1u);
  EXPECT_EQ(record["log"]["files"][0]["name"].Text, "run.csv");
  EXPECT_EQ(record["log"]["files"][0]["records"].Unsigned(), log.records);

  const testjson::TValue& end = record["end"];
  EXPECT_TRUE(std::regex_match(end["wallClock"].Text, kIsoTime)) << end["wallClock"].Text;
  // Compared as text: the fields have fixed widths and run from year to millisecond, so text order
  // is time order as long as both carry the same offset.
  EXPECT_GE(end["wallClock"].Text, record["start"].Text);
  EXPECT_EQ(end["lastTimestamp"].Unsigned(), log.lastTimestamp);
  EXPECT_EQ(end["records"].Unsigned(), log.records);
  ASSERT_EQ(end["status"].Items.size(), 1u);
  EXPECT_EQ(end["status"][0].Text, "Stopped.");
  EXPECT_EQ(end["log"].Text, "complete");
  EXPECT_TRUE(end["logFailure"].IsNull());
  EXPECT_TRUE(end["abandonedBytes"].IsNull());
  // Written whole: no temporary file is left beside it.
  EXPECT_EQ(FilesEndingIn(".json"), std::vector<std::string>{"run.run.json"});
}

// The status log's words of a run that ended with an error; a UTF-8 log.
TEST_F(RunRecord, of_a_run_that_ended_in_an_io_error_says_so_in_the_status_words) {
  const TExit exit =
      Run({"--headless", "--seconds", "0.3", "--log", "run.csv", "--log-encoding", "utf-8"}, "iostatus 7");
  EXPECT_EQ(exit.status, 3) << exit.out << exit.err;
  const testjson::TValue record = RecordOf("run.run.json");
  // "ended" tells that the program closed its record, not that the run succeeded: it is true here
  // beside exit status 3.
  EXPECT_TRUE(record["ended"].Bool);
  EXPECT_EQ(record["log"]["encoding"].Text, "utf-8");
  ASSERT_EQ(record["end"]["status"].Items.size(), 1u);
  EXPECT_EQ(record["end"]["status"][0].Text, "I/O error 7 occurred.");
  // Counted by DataLines because CheckSimulatedLog accepts only the windows-1252 header and would
  // reject this UTF-8 log at its first line.
  EXPECT_EQ(record["end"]["records"].Unsigned(), DataLines(FFolder / "run.csv"));
}

TEST_F(RunRecord, of_a_run_killed_by_sigkill_says_it_did_not_end) {
  // Without --seconds nothing but the signal below ends the run.
  auto program = Start({"--headless", "--log", "killed.csv"});
  ASSERT_TRUE(program->WaitForOutput("Started.\n")) << program->Err();
  const fs::path path = FFolder / "killed.run.json";
  // Waits at most 500 x 10 ms = 5 s for the record written at the start; if it never comes,
  // RecordOf reports it.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // SIGKILL cannot be caught, so the program gets no chance to complete the record: what is read
  // next is what it wrote while running.
  program->Signal(SIGKILL);
  EXPECT_EQ(program->Wait().status, -1);
  const testjson::TValue record = RecordOf("killed.run.json");
  EXPECT_FALSE(record["ended"].Bool);
  EXPECT_TRUE(record["end"].IsNull());
  EXPECT_TRUE(std::regex_match(record["start"].Text, kIsoTime)) << record["start"].Text;
  EXPECT_EQ(record["log"]["files"][0]["name"].Text, "killed.csv");
  // The record count of a file still being written is null, not 0, so an unfinished file cannot be
  // taken for an empty one.
  EXPECT_TRUE(record["log"]["files"][0]["records"].IsNull());
}

TEST_F(RunRecord, of_a_split_series_names_every_file_with_its_records) {
  const TExit exit = Run({"--headless", "--seconds", "1.5", "--log", "run.csv", "--split-time", "0.3"});
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  std::vector<std::string> files{"run.csv"};
  // Three fixed zeros give the right names for numbers 2 to 9 only. 1.5 s split every 0.3 s makes
  // about five files; a longer run would need real padding.
  for (int number = 2; fs::exists(FFolder / ("run-000" + std::to_string(number) + ".csv")); ++number)
    files.push_back("run-000" + std::to_string(number) + ".csv");
  ASSERT_GE(files.size(), 3u);
  const testjson::TValue record = RecordOf("run.run.json");
  const testjson::TValue& listed = record["log"]["files"];
  ASSERT_EQ(listed.Items.size(), files.size());
  std::uint64_t records = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(listed[i]["name"].Text, files[i]);
    EXPECT_EQ(listed[i]["records"].Unsigned(), DataLines(FFolder / files[i])) << files[i];
    records += DataLines(FFolder / files[i]);
  }
  EXPECT_EQ(record["end"]["records"].Unsigned(), records);
  const std::string last = ContentOf(FFolder / files.back());
  // Starting at size - 2 steps over the file's final LF, so the search finds the one before the
  // last line. In "h\r\n5,1\r\n" (8 bytes) it finds index 2, and the line starts at 3 with
  // timestamp 5.
  const std::size_t lastLine = last.rfind('\n', last.size() - 2) + 1;
  EXPECT_EQ(record["end"]["lastTimestamp"].Unsigned(), std::stoul(last.substr(lastLine)));
  EXPECT_EQ(FilesEndingIn(".json"), std::vector<std::string>{"run.run.json"});
}

// While a split series is written, its record names each next file as it
// comes, before the run ends.
TEST_F(RunRecord, names_each_next_file_while_the_series_is_written) {
  auto program = Start({"--headless", "--log", "run.csv", "--split-time", "0.2"});
  ASSERT_TRUE(program->WaitForError("Logging to run-0003.csv\n")) << program->Err();
  const fs::path path = FFolder / "run.run.json";
  bool named = false;
  // The status line may come before the record is rewritten, so the file is read again for up to 5
  // s. The quotes in the search make it match the whole name only.
  for (int i = 0; i < 500 && !named; ++i) {
    named = ContentOf(path).find("\"run-0003.csv\"") != std::string::npos;
    if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(named) << ContentOf(path);
  const testjson::TValue record = testjson::Parse(ContentOf(path));
  EXPECT_FALSE(record["ended"].Bool);
  // Unlike SIGKILL, SIGTERM lets the program end the run in order, with status 0.
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait().status, 0);
}

// `name` becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct TNoRecordCase {
  const char* name;
  std::vector<std::string> arguments;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const TNoRecordCase& c, std::ostream* os) { *os << c.name; }

class NoRunRecord : public RunRecord, public testing::WithParamInterface<TNoRecordCase> {};

TEST_P(NoRunRecord, is_written) {
  const TExit exit = Run(With({"--headless", "--seconds", "0.3"}, GetParam().arguments));
  EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
  EXPECT_EQ(FilesEndingIn(".json"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(RunRecord, NoRunRecord,
                         testing::Values(TNoRecordCase{"with_no_run_record", {"--log", "run.csv", "--no-run-record"}},
                                         TNoRecordCase{"for_a_log_on_standard_output", {"--log", "-"}},
                                         TNoRecordCase{"without_a_log", {"--no-log"}}),
                         [](const testing::TestParamInfo<TNoRecordCase>& paramInfo) { return paramInfo.param.name; });

// A record that cannot be written is said in a status line; the run and its
// log go on, and its exit status stays.
TEST_F(RunRecord, that_cannot_be_written_is_reported_and_the_log_goes_on) {
  fs::create_directory(FFolder / "run.run.json");  // a folder cannot be renamed over
  const TExit exit = Run({"--headless", "--seconds", "0.5", "--log", "run.csv"});
  EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
  EXPECT_NE(exit.out.find("Cannot write run record run.run.json: Is a directory\n"), std::string::npos) << exit.out;
  // No simulation and no ranges were given to the run, so the check uses the empty configuration
  // and code 1 for both channels.
  const TLogCheck log = CheckSimulatedLog(FFolder / "run.csv", "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 0u);
}

// A full disk ends the log with its write error; the record says so, with
// the cause, or, when the disk has no room left even for the record, it is
// left as it was (not ended) and a status line says why.
TEST_F(RunRecord, of_a_log_that_filled_the_disk_says_the_write_failed_or_cannot_be_written) {
  // 2 s at 10,000 records a second is 20,000 lines of at least 7 bytes, 140,000 in all, well over
  // the 65,536 that fit. The disk is unmounted when `disk` goes out of scope, so every file on it
  // must be read within this test.
  TSmallTmpfs disk(FFolder / "small", "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error() << ")";
  const TExit exit = Run({"--headless", "--seconds", "2", "--log", "small/run.csv"}, "rate 10000; chunk 256");
  EXPECT_EQ(exit.status, 3) << exit.out << exit.err;
  const testjson::TValue record = RecordOf("small/run.run.json");
  // Either outcome is right, depending on the room left; the program's own status line tells which
  // one to expect.
  if (exit.out.find("Cannot write run record small/run.run.json: No space left on device\n") != std::string::npos) {
    EXPECT_FALSE(record["ended"].Bool);
  } else {
    ASSERT_TRUE(record["ended"].Bool) << exit.out;
    EXPECT_EQ(record["end"]["log"].Text, "failed");
    EXPECT_EQ(record["end"]["logFailure"].Text, "Stream write error: No space left on device: small/run.csv");
    EXPECT_EQ(record["end"]["records"].Unsigned(), DataLines(FFolder / "small" / "run.csv"));
  }
  // `mayEndCut` is left false, so in both outcomes the log must end with a whole line even though
  // the disk filled up.
  EXPECT_EQ(CheckSimulatedLog(FFolder / "small" / "run.csv", "rate 10000; chunk 256", {1, 1}).problem, "");
}

}  // namespace
