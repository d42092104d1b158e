// The real program binary, run headless with the simulated device: what it
// prints, how it exits, and what reaches its log files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/e2e/simulated_log.h"
#include "tests/e2e/small_tmpfs.h"

namespace {

using namespace e2e;

// ---- A replayed stream of known records ----

struct TKnownRecord {
  // Raw 16-bit samples that divide the range into 65536 steps. On 0-1V a count of 1 is 1 / 65536 =
  // 1.52587890625E-5; on ±10V a count of 0x4000 is 16384 * 20 / 65536 - 10 = -5.
  std::uint16_t count0, count1;
  // Device time in units of 1/32 µs, while the log holds whole microseconds with the fraction
  // dropped: 31 gives 0, 32 gives 1 and 0xFFFFFFFF gives 134217727.
  std::uint32_t time;
  const char* line;  // under "0-1V" on A/D 0 and "±10V" on A/D 1
};

// The rows cover both ends and the middle of the scales, the step from 31 to 32 ticks and the
// largest 32-bit time. Values are logged with at most 15 significant digits: 0x7FFF / 65536 =
// 0.4999847412109375 becomes 0.499984741210938. The number and order of rows matter to the tests:
// their record counts are chosen so that a stream ends on the fifth row, whose time is 0x20000000
// / 32 = 16777216 µs.
const TKnownRecord kKnownRecords[] = {
    {1, 0, 0, "0,1.52587890625E-5,-10"},
    {7, 0x8000, 31, "0,0.0001068115234375,0"},
    {0x7FFF, 0xFFFF, 32, "1,0.499984741210938,9.99969482421875"},
    {0x8000, 0x7FFF, 0xFFFFFFFF, "134217727,0.5,-0.00030517578125"},
    {0xFFFF, 1, 0x20000000, "16777216,0.999984741210938,-9.99969482421875"},
    {0, 0x4000, 320, "10,0,-5"},
};

// Appends the lowest `width` bytes of `value`, low byte first, whatever the byte order of the
// host: 0x8000 with width 2 becomes 00 80. A width above 8 would shift a 64-bit value too far,
// which is undefined.
void AppendLittleEndian(std::string& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

/// Writes `records` of the known records, repeated, as the stream file
/// `path`; returns the log that they make, header included.
std::string WriteKnownStream(const fs::path& path, std::size_t records) {
  // The stream and the log expected from it grow in the same loop, so they hold the same records
  // in the same order.
  std::string stream, expected = kHeader;
  for (std::size_t i = 0; i < records; ++i) {
    const TKnownRecord& r = kKnownRecords[i % std::size(kKnownRecords)];
    // A record takes 2 + 2 + 4 = 8 bytes in the stream: both counts, then the time. The buffer
    // sizes in the tests are picked against this length.
    AppendLittleEndian(stream, r.count0, 2);
    AppendLittleEndian(stream, r.count1, 2);
    AppendLittleEndian(stream, r.time, 4);
    expected += std::string(r.line) + "\r\n";
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a program is started on it.
  std::ofstream(path, std::ios::binary) << stream;
  return expected;
}

// The ranges under which the lines of kKnownRecords are right. A replay of the known records with
// other ranges would log other voltages.
const std::vector<std::string> kKnownRanges{"--range0", "0-1V", "--range1", "+-10V"};

// 1021 is no multiple of the 8-byte record: the first buffer ends 5 bytes into record 128. The
// 1001 records make 8008 bytes, thus seven full buffers and a last one of 861 bytes.
TEST_F(Program, logs_a_replayed_stream_in_odd_sized_buffers_byte_for_byte) {
  // 1001 records in buffers of 1021 bytes: records split across buffers,
  // and a last, short buffer.
  const std::string expected = WriteKnownStream(FFolder / "stream.bin", 1001);

  const e2e::TExit exit =
      Run({"--headless", "--seconds", "1", "--log", "out.csv", "--range0", "0-1V", "--range1", "+-10V"},
          "replay " + (FFolder / "stream.bin").string() + "; chunk 1021");

  EXPECT_EQ(exit.status, 0) << exit.err;
  // Record 1001 has index 1000, and 1000 % 6 = 4 selects the fifth known record, logged at
  // 16777216 µs.
  EXPECT_EQ(exit.out, kCleanRun + Microseconds(16777216));
  EXPECT_EQ(exit.err, "");
  EXPECT_EQ(ContentOf(FFolder / "out.csv"), expected);
}

// ---- The log on standard output, and --quiet ----

// Through a pipe, as in `tarnwick --log - | gzip`: the bytes a file would
// hold, and the status lines on standard error.
TEST_F(Program, log_to_standard_output_through_a_pipe_is_the_file_byte_for_byte) {
  // The last index is 20008, and 20008 % 6 = 4, hence the same final timestamp as with 1001
  // records. The stream is 160072 bytes long.
  const std::string expected = WriteKnownStream(FFolder / "stream.bin", 20009);  // ends on the 5th known record
  const std::string simulation = "replay " + (FFolder / "stream.bin").string() + "; chunk 1021";
  const std::vector<std::string> run{"--headless", "--seconds", "1"};

  // Both runs put their output into the same .stdout and .stderr in FFolder. Wait() has read them
  // into `toFile` before the second start empties them, so the two runs must stay one after the
  // other.
  const e2e::TExit toFile = Start(With(With(run, kKnownRanges), {"--log", "file.csv"}), simulation)->Wait();
  // After `-c` and the script, bash takes the next argument as $0 and the rest as "$@", so the
  // program's path and options reach it without another round of quoting. With pipefail a failure
  // of the program shows in the status of the shell, which would otherwise be that of cat.
  const e2e::TExit piped = Start(With({"-c", "set -o pipefail; \"$0\" \"$@\" | cat > piped.csv", TARNWICK_PROGRAM},
                                      With(With(run, kKnownRanges), {"--log", "-"})),
                                 simulation, {}, "/bin/bash")
                               ->Wait();

  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(ContentOf(FFolder / "file.csv"), expected);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(ContentOf(FFolder / "piped.csv"), expected);
  // The shell's own standard output stays empty because cat writes to piped.csv. Standard error is
  // inherited through the shell, so the status lines arrive there.
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err, kCleanRun + Microseconds(16777216));
}

// Standard output that is a file: written at its position, nothing emptied.
TEST_F(Program, log_to_standard_output_that_is_a_file_keeps_what_it_held) {
  const std::string expected = WriteKnownStream(FFolder / "stream.bin", 101);
  // The shell creates out.csv with one line and then opens it for appending as the program's
  // standard output. A program that truncated the file, or wrote from offset 0, would lose
  // "before".
  const e2e::TExit exit = Start(With({"-c", "echo before > out.csv; \"$0\" \"$@\" >> out.csv", TARNWICK_PROGRAM},
                                     With({"--headless", "--seconds", "0.5", "--log", "-"}, kKnownRanges)),
                                "replay " + (FFolder / "stream.bin").string(), {}, "/bin/bash")
                              ->Wait();
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(ContentOf(FFolder / "out.csv"), "before\n" + expected);
  // The log occupies standard output here, so the status lines are looked for on standard error.
  EXPECT_TRUE(exit.err.starts_with(kCleanRun)) << exit.err;
}

// head leaves after 1000 bytes, and the next write to the pipe fails with "Broken pipe". Through
// pipefail the shell passes on the program's status 3, since head itself succeeds.
TEST_F(Program, log_to_standard_output_whose_reader_quits_ends_with_the_write_error) {
  const std::optional<e2e::TExit> exit =
      Start(
          {"-c", "set -o pipefail; \"$0\" --headless --seconds 1 --log - | head -c 1000 > head.csv", TARNWICK_PROGRAM},
          "", {}, "/bin/bash")
          ->Wait(std::chrono::seconds(60));
  // On a timeout the optional is empty and must not be dereferenced below. The process was a
  // temporary of the statement above, so its destructor has already killed the shell by now.
  ASSERT_TRUE(exit) << "still running after 60 s";
  EXPECT_EQ(exit->status, 3);
  // The writer's error comes while the status lines are printed.
  std::string status = exit->err;
  // Takes the two error lines out wherever they fell, so that the rest can be compared with the
  // fixed order of the status lines. Each must be present once it is its turn, or the test ends
  // here.
  for (const std::string error : {"EWriteError: Stream write error\n", "Broken pipe\n"}) {
    ASSERT_NE(status.find(error), std::string::npos) << status;
    status.erase(status.find(error), error.size());
  }
  EXPECT_TRUE(status.starts_with(kCleanRun)) << status;
  // The first logged record has timestamp 0, so the text after the header begins with "0,".
  EXPECT_TRUE(ContentOf(FFolder / "head.csv").starts_with(kHeader + "0,"));
}

// The same quiet run is made twice, first with a log that can be written and then with /dev/full,
// a device on which writes fail with "No space left on device". The error text must reach standard
// error although the status lines are suppressed.
TEST_F(Program, quiet_prints_nothing_on_standard_output_but_still_reports_errors) {
  const e2e::TExit clean = Run({"--headless", "--quiet", "--seconds", "0.2", "--log", "q.csv"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");
  EXPECT_TRUE(ContentOf(FFolder / "q.csv").starts_with(kHeader + "0,"));

  const e2e::TExit failed = Run({"--headless", "--quiet", "--seconds", "0.2", "--log", "/dev/full"});
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "EWriteError: Stream write error\nNo space left on device: /dev/full\n");
}

// ---- A log split into files ----

/// The files' contents joined, every header after the first one dropped.
std::string Joined(const std::vector<fs::path>& files) {
  // The first content is kept whole, header included, so the result reads as one unsplit log that
  // CheckSimulatedLog can take. The files must be passed in the order they were written.
  std::string joined;
  for (const fs::path& file : files) {
    const std::string content = ContentOf(file);
    // A missing header is recorded as a failure, but the joining goes on, so that the later checks
    // still run.
    if (!content.starts_with(kHeader)) ADD_FAILURE() << file << " does not start with the header";
    // substr throws when its start lies beyond the end, so the 22 bytes of the header are limited
    // to the size of the content. A file shorter than the header then adds nothing.
    joined += joined.empty() ? content : content.substr(std::min(kHeader.size(), content.size()));
  }
  return joined;
}

/// "run.csv", "run-0002.csv", ... up to `count` files.
std::vector<fs::path> NumberedFiles(const fs::path& folder, std::size_t count) {
  // Builds names without looking at the disk, so the caller must check that the files exist. The
  // first file carries no number, and the result holds it even for a count of 0.
  std::vector<fs::path> files{folder / "run.csv"};
  for (std::size_t i = 2; i <= count; ++i) {
    char name[32];
    // The precision pads to at least four digits and cuts nothing: 2 gives "run-0002.csv" and
    // 12345 gives "run-12345.csv".
    std::snprintf(name, sizeof name, "run-%.4zu.csv", i);
    files.push_back(folder / name);
  }
  return files;
}

// Looks at the folder itself and not into subfolders. The captured output does not count: a name
// such as ".stdout" has no extension, as its single dot comes first.
std::size_t CsvFiles(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".csv";
  return count;
}

/// The names announced on standard error, in order.
std::vector<std::string> Announced(const std::string& err) {
  std::vector<std::string> names;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // "Logging to " is 11 characters long, and what follows is the file name. Other lines on
    // standard error are passed over.
    if (line.starts_with("Logging to ")) names.push_back(line.substr(11));
  }
  return names;
}

struct TSplitCase {
  const char* name;
  std::vector<std::string> arguments;
  // In bytes, and to be kept equal to the size given in `arguments`: "1M" goes with 1 << 20 =
  // 1048576. With 0 the file sizes are not checked.
  std::uint64_t sizeLimit;  // 0: none
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// dumping the bytes of the struct. It has to stay in the namespace of TSplitCase.
void PrintTo(const TSplitCase& c, std::ostream* os) { *os << c.name; }

// Program is already a testing::Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second testing::Test base.
class SplitLog : public Program, public testing::WithParamInterface<TSplitCase> {};

// Every record in exactly one file, in order, each file whole and within
// its size limit, the next ones numbered and announced.
TEST_P(SplitLog, gives_files_that_join_to_exactly_the_records) {
  // At about 3 MB of log per second, 1.5 s give some 4.5 MB, enough for at least three files in
  // each case: 1.5 / 0.4 makes four by time, and limits of 1 MiB or 2 MiB are passed often enough.
  const e2e::TExit exit = Run(With({"--headless", "--seconds", "1.5", "--log", "run.csv"}, GetParam().arguments));
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_TRUE(exit.out.starts_with(kCleanRun)) << exit.out;
  const std::size_t count = CsvFiles(FFolder);
  EXPECT_GE(count, 3u);
  // The names are derived from the count of files found. A gap in the numbers or a .csv with
  // another name therefore shows as an expected file that does not exist.
  const std::vector<fs::path> files = NumberedFiles(FFolder, count);
  std::vector<std::string> names;
  // Starts at 1 because the first file, the one named on the command line, is not announced.
  for (std::size_t i = 1; i < files.size(); ++i) names.push_back(files[i].filename().string());
  EXPECT_EQ(Announced(exit.err), names);
  for (const fs::path& file : files) {
    // Must end the test when it fails, because fs::file_size throws for a file that is not there.
    ASSERT_TRUE(fs::exists(file)) << file;
    if (GetParam().sizeLimit != 0) {
      EXPECT_LE(fs::file_size(file), GetParam().sizeLimit) << file;
    }
    EXPECT_TRUE(ContentOf(file).ends_with("\r\n")) << file;
  }
  // "joined" has no .csv extension, and it is written after the files were counted. Checking the
  // joined text finds a record lost, doubled or swapped at a file border, which a check of single
  // files could miss.
  std::ofstream(FFolder / "joined", std::ios::binary) << Joined(files);
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FFolder / "joined", "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_EQ(exit.out, kCleanRun + Microseconds(log.lastTimestamp));
}

// The cases also vary how options are written: the value as a separate argument or after "=", a
// time with "s" or without. The name of a case becomes part of the test's name, so it must be
// unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Program, SplitLog,
                         testing::Values(TSplitCase{"by_size", {"--split-size", "1M"}, 1 << 20},
                                         TSplitCase{"by_time", {"--split-time", "0.4s"}, 0},
                                         TSplitCase{
                                             "by_size_or_time", {"--split-size=2M", "--split-time=0.5"}, 2 << 20}),
                         [](const testing::TestParamInfo<TSplitCase>& paramInfo) { return paramInfo.param.name; });

// Each timestamped file takes the time it was opened; within one second
// that name exists already, and the file's number is added to it.
TEST_F(Program, a_split_timestamped_log_names_each_file_by_its_opening) {
  // Five files or so come from 1.5 s split every 0.3 s, so several openings fall within one second
  // and the names collide.
  const e2e::TExit exit = Run({"--headless", "--seconds", "1.5", "--log-timestamped", "--split-time", "0.3"});
  EXPECT_EQ(exit.status, 0) << exit.err;
  const std::vector<std::string> announced = Announced(exit.err);
  ASSERT_GE(announced.size(), 3u) << exit.err;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(FFolder)) {
    const std::string name = entry.path().filename().string();
    // The name of the first file is not announced and depends on the clock, so it is found by
    // elimination: the .csv that standard error does not mention.
    if (name.ends_with(".csv") && std::find(announced.begin(), announced.end(), name) == announced.end())
      files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);  // the first one
  for (std::size_t i = 0; i < announced.size(); ++i) {
    const std::string& name = announced[i];
    EXPECT_TRUE(name.starts_with("Log ")) << name;
    // "Log YYYYMMDD_HHMMSS.csv", or with this file's number: "-000N.csv".
    char counter[32];
    // announced[0] is the second file of the log, hence i + 2: for i = 0 the counter is
    // "-0002.csv".
    std::snprintf(counter, sizeof counter, "-%.4zu.csv", i + 2);
    // The plain name has 4 + 8 + 1 + 6 + 4 = 23 characters, and "-0002" adds five. Either form is
    // accepted, since whether two openings share a second depends on when the test runs.
    EXPECT_TRUE(name.size() == 23 || (name.size() == 28 && name.ends_with(counter))) << name;
    // Appended in the order of the announcements, which is the order of writing. Directory
    // iteration gives no particular order and could not be used for the join.
    files.push_back(FFolder / name);
  }
  std::ofstream(FFolder / "joined", std::ios::binary) << Joined(files);
  EXPECT_EQ(e2e::CheckSimulatedLog(FFolder / "joined", "", {1, 1}).problem, "");
}

TEST_F(Program, a_next_file_that_cannot_be_created_ends_the_log_with_its_error_and_status_3) {
  // A directory with the second file's name makes its creation fail, even for a user whom file
  // permissions would not stop.
  fs::create_directory(FFolder / "run-0002.csv");
  const e2e::TExit exit = Run({"--headless", "--seconds", "1", "--log", "run.csv", "--split-size", "100K"});
  EXPECT_EQ(exit.status, 3);
  EXPECT_TRUE(exit.out.starts_with(kCleanRun)) << exit.out;
  // The comparison is exact, so it also shows that the file which could not be created was not
  // announced with a "Logging to" line.
  EXPECT_EQ(exit.err, "EFCreateError: Cannot create file run-0002.csv\nIs a directory: run-0002.csv\n");
  // 100K means 100 * 1024 = 102400 bytes. The first file has to stay complete and within its limit
  // although the log ended at the switch to the next one.
  EXPECT_LE(fs::file_size(FFolder / "run.csv"), 100u << 10);
  EXPECT_EQ(e2e::CheckSimulatedLog(FFolder / "run.csv", "", {1, 1}).problem, "");
}

// ---- Progress ----

// Under a terminal (a pseudo-terminal that `script` opens): one line
// updated in place, cleared before each status line.
TEST_F(Program, a_headless_run_under_a_terminal_shows_a_progress_line_updated_in_place) {
  // script runs the command through $SHELL, which is set to /bin/sh below so that the test does
  // not depend on the user's shell. The typescript goes to /dev/null, and the copy of the
  // terminal's output on standard output is what gets compared.
  ASSERT_TRUE(fs::exists("/usr/bin/script")) << "bsdutils' script is needed";
  const std::string command = std::string(TARNWICK_PROGRAM) + " --headless --seconds 1.5 --log p.csv";
  const e2e::TExit exit = Start({"-qfc", command, "/dev/null"}, "", {{"SHELL", "/bin/sh"}}, "/usr/bin/script")->Wait();
  EXPECT_EQ(exit.status, 0) << exit.err;
  const std::string& screen = exit.out;  // what the terminal received, with CR LF line ends
  // The progress line starts with a bare CR, which returns to column 0 without a new line. The CR
  // LF before it is the line end of "Started.", as the terminal turns LF into CR LF.
  EXPECT_NE(screen.find("Started.\r\n\r0:00:0"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" records  "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" rec/s  "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" written  "), std::string::npos) << screen;
  // ESC [K erases from the cursor to the end of the line, so a shorter progress line leaves no
  // tail of a longer one behind.
  EXPECT_NE(screen.find(" queued\x1b[K\r"), std::string::npos) << screen;
  // Before a status line the cursor goes back to column 0 and the progress line is erased. Without
  // that, "Stopping…" would be printed into its remains.
  EXPECT_NE(screen.find("\r\x1b[KStopping\xE2\x80\xA6\r\n"), std::string::npos) << screen;
  EXPECT_TRUE(screen.ends_with("\xC2\xB5s.\r\n")) << screen;
}

TEST_F(Program, progress_without_a_terminal_is_a_plain_line_every_ten_seconds_and_quiet_has_none) {
  // 10.6 s reach the first ten-second mark and stay well before the second, so exactly one
  // progress line is expected. It goes to standard error and leaves the status lines on standard
  // output undisturbed.
  const e2e::TExit exit = Run({"--headless", "--progress", "--seconds", "10.6", "--no-log"});
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_TRUE(exit.err.starts_with("0:00:10  ")) << exit.err;
  EXPECT_TRUE(exit.err.ends_with(" queued\n")) << exit.err;
  EXPECT_EQ(std::count(exit.err.begin(), exit.err.end(), '\n'), 1) << exit.err;
  EXPECT_TRUE(exit.out.starts_with(kCleanRun)) << exit.out;

  const e2e::TExit quiet = Run({"--headless", "--progress", "--quiet", "--seconds", "0.3", "--no-log"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// ---- A crash ----

// SIGKILL loses what was still queued for the writer, and nothing the
// writer had written: the file is a prefix of the device's records, its
// last line cut only where the kill fell inside a write.
TEST_F(Program, after_sigkill_the_log_holds_a_prefix_of_the_records) {
  // Two rates, the second at 2,000,000 records per second, so that the kill meets the writer under
  // quite different loads.
  for (const char* simulation : {"", "rate 2000000"}) {
    SCOPED_TRACE(simulation);
    const fs::path log = FFolder / "killed.csv";
    auto program = Start({"--headless", "--log", log.string()}, simulation);
    ASSERT_TRUE(program->WaitForOutput("Started.\n")) << program->Err();
    // Gives the writer time to put records into the file. Without the pause the kill could come
    // before the first one, and the check for more than 0 records would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    program->Signal(SIGKILL);
    const e2e::TExit exit = program->Wait();
    // TExit gives -1 for a process ended by a signal, which shows that the kill took effect and
    // the program did not finish by itself.
    EXPECT_EQ(exit.status, -1);
    const e2e::TLogCheck check = e2e::CheckSimulatedLog(log, simulation, {1, 1}, 0, true);
    EXPECT_EQ(check.problem, "");
    EXPECT_GT(check.records, 0u);
    // The next pass uses the same path and must not find the records of this one.
    fs::remove(log);
  }
}

TEST_F(Program, stores_the_ranges_it_is_given_like_clicks) {
  // Names one range by its text and the other by its number: "±5V" is stored as 3 and "6" as 6.
  // The run of 0 seconds still starts and stops cleanly, and the settings file lies under the
  // fixture's own XDG_CONFIG_HOME.
  const e2e::TExit exit = Run({"--headless", "--seconds", "0", "--range0", "±5V", "--range1", "6"});
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(ContentOf(FFolder / "config" / "Orvanne" / "Tarnwick.reg"),
            "REGEDIT4\n\"AD0Range\"=dword:00000003\n\"AD1Range\"=dword:00000006\n");
}

TEST_F(Program, a_usage_error_leaves_the_stored_ranges_as_they_were) {
  const fs::path key = FFolder / "config" / "Orvanne" / "Tarnwick.reg";
  fs::create_directories(key.parent_path());
  const std::string stored = "REGEDIT4\n\"AD0Range\"=dword:00000005\n\"AD1Range\"=dword:00000004\n";
  std::ofstream(key, std::ios::binary) << stored;
  // The first range is valid and differs from the stored 5, the second is not valid. Storing
  // options while they are still being parsed would change AD0Range to 3 before the error is
  // found.
  const e2e::TExit exit = Run({"--headless", "--range0", "3", "--range1", "bogus"});
  EXPECT_EQ(exit.status, 2);
  EXPECT_NE(exit.err.find("'bogus' is no range of A/D 1"), std::string::npos) << exit.err;
  EXPECT_EQ(ContentOf(key), stored);
}

// ---- Exit statuses and messages ----

struct TExitCase {
  // Used as the test's name, so letters, digits and underscores, and unique among the cases.
  const char* name;
  std::vector<std::string> arguments;
  const char* simulation;
  int status;
  std::string out;  // exactly, unless it ends with "*": then its start
  std::string err;  // a part of standard error
};

void PrintTo(const TExitCase& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public Program, public testing::WithParamInterface<TExitCase> {};

TEST_P(ExitStatus, tells_how_the_run_went) {
  const TExitCase& c = GetParam();
  const e2e::TExit exit = Run(c.arguments, c.simulation);
  EXPECT_EQ(exit.status, c.status) << exit.out << exit.err;
  // The star stands for output that cannot be known beforehand, such as the last timestamp:
  // kCleanRun + "*" is compared up to "Acquired to ". Without a star the whole output must match.
  if (c.out.ends_with("*")) {
    EXPECT_TRUE(exit.out.starts_with(c.out.substr(0, c.out.size() - 1))) << exit.out;
  } else {
    EXPECT_EQ(exit.out, c.out);
  }
  EXPECT_NE(exit.err.find(c.err), std::string::npos) << exit.err;
}

// With a duration the program ends by itself. Run() waits without a limit, so a headless case that
// starts an acquisition needs one.
const std::vector<std::string> kTimed{"--headless", "--seconds", "0.2"};

// The statuses in the table: 0 for success, 1 when the acquisition or the window could not be
// started, 2 for a wrong command line, including a device index that is not listed, and 3 when the
// run started but something failed before it was complete. The device list comes out sorted by
// index, and the Latin-1 byte B5 in a device name is printed as UTF-8 C2 B5.
INSTANTIATE_TEST_SUITE_P(
    Program, ExitStatus,
    testing::Values(
        TExitCase{"clean", kTimed, "", 0, kCleanRun + "*", ""},
        TExitCase{"device_picked_by_index", With(kTimed, {"--device", "5"}), "device 2; device 5", 0, kCleanRun + "*",
                  ""},
        TExitCase{"set_config_fails", kTimed, "fail ADC_SetConfig 9", 1,
                  "Starting\xE2\x80\xA6\nError 9 from ADC_SetConfig.\n", ""},
        TExitCase{"start_fails", kTimed, "fail ADC_BulkContinuousCallbackStart 7", 1,
                  "Starting\xE2\x80\xA6\nError 7 from ADC_BulkContinuousCallbackStart.\n", ""},
        TExitCase{"no_device", kTimed, "nodevice", 1, "Starting\xE2\x80\xA6\nError 1 from ADC_SetConfig.\n", ""},
        TExitCase{"log_folder_missing", With(kTimed, {"--log", "missing/x.csv"}), "", 1, "Starting\xE2\x80\xA6\n",
                  "tarnwick: Cannot create file missing/x.csv.\n"},
        TExitCase{"end_fails", kTimed, "fail ADC_BulkContinuousEnd 8", 3,
                  "Starting\xE2\x80\xA6\nStarted.\nStopping\xE2\x80\xA6\nError 8 from ADC_BulkContinuousEnd.\n*", ""},
        TExitCase{"io_status", kTimed, "iostatus 4", 3,
                  "Starting\xE2\x80\xA6\nStarted.\nStopping\xE2\x80\xA6\nI/O error 4 occurred.\n*", ""},
        TExitCase{"log_not_written", With(kTimed, {"--log", "/dev/full"}), "", 3, kCleanRun + "*",
                  "EWriteError: Stream write error\n"},
        TExitCase{"unknown_option", {"--headless", "--fast"}, "", 2, "", "unknown option --fast"},
        TExitCase{"stray_argument", {"--headless", "out.csv"}, "", 2, "", "unexpected argument 'out.csv'"},
        TExitCase{"missing_value", {"--headless", "--log"}, "", 2, "", "--log needs a value"},
        TExitCase{"range_out_of_reach", {"--headless", "--range0", "8"}, "", 2, "", "'8' is no range of A/D 0"},
        TExitCase{"range_unknown", {"--headless", "--range1=+-3V"}, "", 2, "", "'+-3V' is no range of A/D 1"},
        TExitCase{"negative_seconds", {"--headless", "--seconds", "-1"}, "", 2, "", "--seconds needs"},
        TExitCase{"device_not_listed",
                  {"--headless", "--device", "3"},
                  "device 2",
                  2,
                  "",
                  "no device with index 3 is listed"},
        TExitCase{"no_display", {}, "", 1, "", "no window can be shown"},
        TExitCase{"help", {"--help"}, "", 0, "Usage: tarnwick [OPTION]...\n*", ""},
        TExitCase{"version", {"--version"}, "", 0, "tarnwick *", ""},
        TExitCase{"list_devices",
                  {"--list-devices"},
                  "device 5; device 2 name=Bench \xB5",
                  0,
                  "[2] Bench \xC2\xB5(8180)\n[5] Simulated DAQ(8180)\n",
                  ""}),
    [](const testing::TestParamInfo<TExitCase>& paramInfo) { return paramInfo.param.name; });

// ---- A log that is a pipe ----

/// How a reader of a FIFO reads: `chunk` bytes at a time with `pause`
/// between reads; it goes after `quitAfter` bytes, and stops reading (but
/// keeps the FIFO open) after `stallAfter` bytes until told to go on.
struct TReading {
  // Must be greater than 0: a read of 0 bytes returns 0, which the reader takes for the end of the
  // stream.
  std::size_t chunk;
  std::chrono::milliseconds pause{0};
  std::size_t quitAfter = SIZE_MAX;
  std::size_t stallAfter = SIZE_MAX;
};

/// Reads a FIFO on a thread of its own, opened before the program starts,
/// until it quits or every writer has closed.
class TFifoReader {
 public:
  // O_NONBLOCK lets the open return at once; a blocking one would wait for a writer that is
  // started later. O_CLOEXEC keeps the descriptor out of the program: with an inherited read end
  // it would be a reader of its own pipe and would not get "Broken pipe". The lambda holds a copy
  // of `reading`, so the caller's object may go.
  TFifoReader(const fs::path& path, const TReading& reading)
      : FFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), FThread([=, this] { Read(reading); }) {}
  // Ends the thread also when a test leaves early: a std::thread destroyed while joinable would
  // terminate the test process. The poll timeout of 100 ms bounds how long an idle reader takes to
  // see FStop.
  ~TFifoReader() {
    FStop = true;
    GoOn();
    if (FThread.joinable()) FThread.join();
  }
  TFifoReader(const TFifoReader&) = delete;
  TFifoReader& operator=(const TFifoReader&) = delete;

  /// Ends a stall.
  void GoOn() { FGoOn = true; }
  /// Everything read, once the reading has ended.
  std::string Received() {
    // Joining first makes FReceived readable without a lock. A stalled reader needs GoOn() before
    // this call, and one without a byte limit needs a writer that has opened the FIFO and closed
    // it again, or the join does not return.
    if (FThread.joinable()) FThread.join();
    return FReceived;
  }

 private:
  void Read(const TReading& reading) {
    std::vector<char> buffer(reading.chunk);
    // Before any writer has opened it, the FIFO polls as empty, not as ended.
    pollfd poller{FFd, POLLIN, 0};
    while (!FStop && FReceived.size() < reading.quitAfter) {
      // A stall leaves the descriptor open without reading. The pipe fills up and the writer
      // blocks, where a closed one would give it an error.
      if (FReceived.size() >= reading.stallAfter && !FGoOn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (poll(&poller, 1, 100) <= 0) continue;
      // Cuts the last read so that the total meets the limit exactly: with chunks of 16384 and a
      // stall after 100000, six full reads give 98304 and the seventh asks for 1696. The limit is
      // above the bytes received here, because FGoOn does not go back to false, so the subtraction
      // cannot wrap.
      const std::size_t limit = FGoOn ? reading.quitAfter : std::min(reading.quitAfter, reading.stallAfter);
      const ssize_t count = read(FFd, buffer.data(), std::min(reading.chunk, limit - FReceived.size()));
      // Zero means that the writers have closed the FIFO. A negative count, such as from an
      // interrupted read, is neither data nor an end, and the loop tries again.
      if (count == 0) break;
      if (count > 0) FReceived.append(buffer.data(), static_cast<std::size_t>(count));
      std::this_thread::sleep_for(reading.pause);
    }
    // Closed by the thread itself, so the program meets a pipe without a reader as soon as the
    // quota is read, while the TFifoReader still exists.
    close(FFd);
  }

  // Declared before FThread, so it is open when the thread starts to use it.
  int FFd;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FGoOn{false};
  std::string FReceived;
  std::thread FThread;  // last: starts once the fields above exist
};

// Far longer than these runs need. It turns a program that hangs into a failed test, where Wait()
// without a limit would block the whole test run.
constexpr std::chrono::seconds kHangLimit{60};

TEST_F(Program, a_pipe_log_with_no_reader_ends_the_writer_with_its_error_and_stop_returns) {
  ASSERT_EQ(mkfifo((FFolder / "f").c_str(), 0600), 0);
  // The first write error must end the writer without blocking Stop, so the status lines are those
  // of a clean run and the failure shows in status 3 and on standard error.
  const std::optional<e2e::TExit> exit = Start({"--headless", "--seconds", "1", "--log", "f"})->Wait(kHangLimit);
  ASSERT_TRUE(exit) << "still running after " << kHangLimit.count() << " s";
  EXPECT_EQ(exit->status, 3);
  EXPECT_TRUE(exit->out.starts_with(kCleanRun)) << exit->out;
  EXPECT_EQ(exit->err, "EWriteError: Stream write error\nBroken pipe: f\n");
}

TEST_F(Program, a_pipe_log_whose_reader_quits_ends_the_writer_with_its_error_and_stop_returns) {
  ASSERT_EQ(mkfifo((FFolder / "f").c_str(), 0600), 0);
  // The reader is created before the program starts, so the FIFO has its reader from the beginning
  // and loses it after 1000 bytes, in the middle of the log.
  TFifoReader reader(FFolder / "f", {.chunk = 1000, .quitAfter = 1000});
  const std::optional<e2e::TExit> exit = Start({"--headless", "--seconds", "1", "--log", "f"})->Wait(kHangLimit);
  ASSERT_TRUE(exit) << "still running after " << kHangLimit.count() << " s";
  EXPECT_EQ(exit->status, 3);
  EXPECT_TRUE(exit->out.starts_with(kCleanRun)) << exit->out;
  EXPECT_EQ(exit->err, "EWriteError: Stream write error\nBroken pipe: f\n");
  const std::string received = reader.Received();
  // Exactly the quota: the reader limits its last read to what is left of the 1000 bytes.
  EXPECT_EQ(received.size(), 1000u);
  EXPECT_TRUE(received.starts_with(kHeader + "0,"));
}

TEST_F(Program, a_slow_reader_of_a_pipe_log_receives_every_record) {
  ASSERT_EQ(mkfifo((FFolder / "f").c_str(), 0600), 0);
  // About 1.6 MB/s, half of what the device makes: the drain takes a while.
  TFifoReader reader(FFolder / "f", {.chunk = 16384, .pause = std::chrono::milliseconds(10)});
  const std::optional<e2e::TExit> exit = Start({"--headless", "--seconds", "1", "--log", "f"})->Wait(kHangLimit);
  ASSERT_TRUE(exit) << "still running after " << kHangLimit.count() << " s";
  EXPECT_EQ(exit->status, 0) << exit->err;
  // The program has exited, so its end of the FIFO is closed. The reader still takes what the pipe
  // holds, then reads the end, and Received() returns.
  std::ofstream(FFolder / "received.csv", std::ios::binary) << reader.Received();
  ExpectCleanRunLogged(FFolder / "received.csv", exit->out);
}

// ---- Signals while Stop drains ----

const std::string kStillToWrite = " bytes still to be written to the log file; press Ctrl-C again to abandon them.\n";

struct TDrainCase {
  const char* name;
  TReading reading;
};

void PrintTo(const TDrainCase& c, std::ostream* os) { *os << c.name; }

// Each case runs with its own FIFO in a fresh fixture folder.
class AbandonedDrain : public Program, public testing::WithParamInterface<TDrainCase> {};

// Ctrl-C pressed twice: the first presses Stop, the second gives up what
// the writer still holds, even when its reader has stopped reading.
TEST_P(AbandonedDrain, ends_with_status_3_and_a_whole_last_line) {
  ASSERT_EQ(mkfifo((FFolder / "f").c_str(), 0600), 0);
  // Declared before `program` and so destroyed after it: when an assertion ends the test early,
  // the program is killed first and the reader is stopped afterwards.
  TFifoReader reader(FFolder / "f", GetParam().reading);
  auto program = Start({"--headless", "--log", "f"});
  ASSERT_TRUE(program->WaitForOutput("Started.\n"));
  std::this_thread::sleep_for(std::chrono::seconds(1));  // 3 MB, far more than is read meanwhile
  program->Signal(SIGINT);
  // Once a second, standard error tells how much is left.
  ASSERT_TRUE(program->WaitForError(kStillToWrite)) << program->Err();
  EXPECT_NE(program->Out().find("Stopped.\n"), std::string::npos);  // there while Stop still drains
  program->Signal(SIGINT);
  const std::optional<e2e::TExit> exit = program->Wait(kHangLimit);
  ASSERT_TRUE(exit) << "still running after " << kHangLimit.count() << " s";
  // Releases the stalled reader to take what is left in the pipe. Without it Received() would wait
  // for a thread that does not end. It comes after the exit, so the reader did not help the
  // program to finish.
  reader.GoOn();
  EXPECT_EQ(exit->status, 3);
  EXPECT_TRUE(exit->out.starts_with(kCleanRun)) << exit->out;
  EXPECT_TRUE(exit->err.starts_with("tarnwick: ")) << exit->err;
  // Progress lines of the drain may come before the final message, so the start and the end are
  // checked separately.
  EXPECT_TRUE(exit->err.ends_with(" bytes that were still to be written to the log file.\n")) << exit->err;
  std::ofstream(FFolder / "received.csv", std::ios::binary) << reader.Received();
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FFolder / "received.csv", "", {1, 1});
  EXPECT_EQ(log.problem, "");  // whole lines only
  EXPECT_TRUE(ContentOf(FFolder / "received.csv").ends_with("\r\n"));
}

// One reader goes on slowly and the other leaves the writer blocked in a full pipe. Giving up has
// to work in both situations.
INSTANTIATE_TEST_SUITE_P(
    Program, AbandonedDrain,
    testing::Values(TDrainCase{"slow_reader", {.chunk = 16384, .pause = std::chrono::milliseconds(50)}},
                    TDrainCase{"reader_that_stops_reading", {.chunk = 16384, .stallAfter = 100000}}),
    [](const testing::TestParamInfo<TDrainCase>& paramInfo) { return paramInfo.param.name; });

// Unlike a second Ctrl-C, these signals must not abandon the queue. After 2 s about half of the 6
// MB are still unread, so the later signals arrive during the drain, and the status has to be 0
// with no record lost.
TEST_F(Program, repeated_sigterm_and_sighup_while_stop_drains_change_nothing) {
  ASSERT_EQ(mkfifo((FFolder / "f").c_str(), 0600), 0);
  // About 1.6 MB/s, half of what the device makes.
  TFifoReader reader(FFolder / "f", {.chunk = 16384, .pause = std::chrono::milliseconds(10)});
  auto program = Start({"--headless", "--log", "f"});
  ASSERT_TRUE(program->WaitForOutput("Started.\n"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (const int signal : {SIGTERM, SIGTERM, SIGHUP, SIGTERM}) program->Signal(signal);
  const std::optional<e2e::TExit> exit = program->Wait(kHangLimit);
  ASSERT_TRUE(exit) << "still running after " << kHangLimit.count() << " s";
  EXPECT_EQ(exit->status, 0) << exit->err;
  std::ofstream(FFolder / "received.csv", std::ios::binary) << reader.Received();
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FFolder / "received.csv", "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_EQ(exit->out, kCleanRun + Microseconds(log.lastTimestamp));
  // Nothing but the drain's progress, if it took that long.
  std::istringstream errors(exit->err);
  // getline removes the newline that kStillToWrite ends with, so it is put back for the
  // comparison. A fast drain may leave no lines at all.
  for (std::string line; std::getline(errors, line);) {
    EXPECT_TRUE(line.starts_with("tarnwick: ") && (line + "\n").ends_with(kStillToWrite)) << line;
  }
}

// timeout sends SIGTERM to the program and again to its process group.
TEST_F(Program, under_timeout_every_record_is_drained_and_the_status_is_timeouts) {
  // timeout is the direct child here, and the program inherits its output files. When the time is
  // up, timeout signals, waits for the program and returns 124 in place of the program's own
  // status, so the drain is judged by the log and the status lines.
  const e2e::TExit exit =
      Start({"2", TARNWICK_PROGRAM, "--headless", "--log", "x.csv"}, "", {}, "/usr/bin/timeout")->Wait();
  EXPECT_EQ(exit.status, 124);
  EXPECT_EQ(exit.err, "");
  ExpectCleanRunLogged(FFolder / "x.csv", exit.out);
}

// ---- A full disk ----

TEST_F(Program, a_full_disk_ends_the_log_with_a_whole_line) {
  TSmallTmpfs disk(FFolder / "small");
  // Mounting needs rights that many environments do not give, and then the test is skipped.
  if (!disk.Mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error()
                 << "); LogThread.AFailedWriteIsCutBackAndTextsQueuedBehindItAreNeverWritten covers the cut-back";
  }
  // 100,000 records per second fill 2 MiB in well under a second.
  const e2e::TExit exit = Run({"--headless", "--seconds", "2", "--log", "small/full.csv"});
  EXPECT_EQ(exit.status, 3);
  EXPECT_TRUE(exit.out.starts_with(kCleanRun)) << exit.out;
  EXPECT_EQ(exit.err, "EWriteError: Stream write error\nNo space left on device: small/full.csv\n");
  const std::string log = ContentOf(FFolder / "small" / "full.csv");
  // Shows that the log was well under way when the space ran out, and did not fail on its first
  // writes.
  EXPECT_GT(log.size(), 1000000u);
  // The write that hits the limit may store a part of a line. The file must have been cut back to
  // the last complete one.
  EXPECT_TRUE(log.ends_with("\r\n"));
  EXPECT_EQ(e2e::CheckSimulatedLog(FFolder / "small" / "full.csv", "", {1, 1}).problem, "");
}

// ---- Two writers ----

TEST_F(Program, a_second_instance_logging_to_the_same_file_is_refused_and_the_first_log_stays_whole) {
  // Started without --seconds, so it holds the file until the signal below, however long the
  // second instance takes.
  auto first = Start({"--headless", "--log", "same.csv"});
  ASSERT_TRUE(first->WaitForOutput("Started.\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // In a folder of its own, for its own standard output and error.
  fs::create_directory(FFolder / "second");
  // Built directly because Start() uses FFolder, where a second process would empty the first
  // one's .stdout and .stderr. From the subfolder, "../same.csv" leads to the same file.
  e2e::TProgramProcess process(TARNWICK_PROGRAM, {"--headless", "--seconds", "1", "--log", "../same.csv"},
                               FFolder / "second", Environment(""));
  const e2e::TExit second = process.Wait();
  // Status 1 and no "Started.": the file is refused before the acquisition begins, unlike a write
  // error later on, which gives 3.
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "Starting\xE2\x80\xA6\n");
  EXPECT_EQ(second.err, "tarnwick: Cannot create file ../same.csv.\nIn use by another writer: ../same.csv\n");
  first->Signal(SIGTERM);
  const e2e::TExit exit = first->Wait();
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  ExpectCleanRunLogged(FFolder / "same.csv", exit.out);
}

// ---- Time field wrap ----

TEST_F(Program, logs_timestamps_past_the_wrap_of_the_time_field_unchanged) {
  // The first record is 33 ms of device time before the 32-bit field wraps.
  const std::string simulation = "start 0xFFF00000";
  // From 0xFFF00000 the field has 0x100000 = 1048576 ticks left, and 1048576 / 32 = 32768 µs. At
  // one record in 10 µs that is 3276.8 records, so a log of more than 3277 reaches past the wrap,
  // and half a second makes far more.
  const e2e::TExit exit = Run({"--headless", "--seconds", "0.5", "--log", "wrap.csv"}, simulation);
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FFolder / "wrap.csv", simulation, {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_TRUE(log.timestampsWrapped);
  EXPECT_GT(log.records, 3277u);  // past the wrap
  EXPECT_TRUE(exit.out.ends_with("Acquired to " + Microseconds(log.lastTimestamp))) << exit.out;
}

// ---- Nothing lost ----

TEST_F(Program, logs_every_record_the_device_produced_at_the_default_rate_for_a_minute) {
  const e2e::TExit exit = Run({"--headless", "--seconds", "60", "--log-timestamped", "--range0", "0-1V"});
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  // The file name contains the time of opening, so the folder is searched for it.
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(FFolder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Log ") && name.ends_with(".csv")) logs.push_back(entry.path());
  }
  ASSERT_EQ(logs.size(), 1u);
  // Range 6 is expected on A/D 0 because the run sets 0-1V, and 1 on A/D 1, which is left as it
  // was. A wrong pair would make the checker expect other voltages.
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(logs[0], "", {6, 1});
  EXPECT_EQ(log.problem, "");
  // 60 s at 100,000 records per second, less what the device still held at
  // Stop; an overrun would have ended the stream after about a second.
  EXPECT_GT(log.records, 5'000'000u);
  EXPECT_EQ(exit.out, kCleanRun + Microseconds(log.lastTimestamp));
}

TEST_F(Program, a_reader_of_its_status_lines_that_quits_ends_nothing_before_stop) {
  // head reads "Starting…" and "Started." and goes; every later line meets
  // a pipe with no reader.
  const e2e::TExit exit =
      Start({"-c", "set -o pipefail; \"$0\" --headless --seconds 1 --log p.csv | head -2", TARNWICK_PROGRAM}, "", {},
            "/bin/bash")
          ->Wait();
  // pipefail makes this the program's own result: an end by SIGPIPE would appear as 128 + 13 =
  // 141. Losing the reader of the status lines must neither stop the acquisition nor count as an
  // error.
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(exit.out, "Starting\xE2\x80\xA6\nStarted.\n");
  EXPECT_EQ(exit.err, "");
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FFolder / "p.csv", "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 0u);
}

// The parameter is the signal number.
class StopSignal : public Program, public testing::WithParamInterface<int> {};

// A single SIGTERM, SIGINT or SIGHUP means a normal stop: the status is 0, the queue is written
// out and nothing appears on standard error. The process must not die from the signal itself,
// which Wait() would give as -1.
TEST_P(StopSignal, stops_the_acquisition_and_completes_the_log) {
  auto program = Start({"--headless", "--log", "signalled.csv"});
  ASSERT_TRUE(program->WaitForOutput("Started.\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  program->Signal(GetParam());
  const e2e::TExit exit = program->Wait();
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  ExpectCleanRunLogged(FFolder / "signalled.csv", exit.out);
  EXPECT_EQ(exit.err, "");
}

INSTANTIATE_TEST_SUITE_P(Program, StopSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& paramInfo) {
                           // Gives "TERM", "INT" and "HUP" for the test names. The function
                           // returns null for a number that is no signal, and a std::string must
                           // not be built from null, so the list may hold valid signals only.
                           return std::string(sigabbrev_np(paramInfo.param));
                         });

#ifdef TARNWICK_HAVE_QT
// DISPLAY is set but nobody listens there. The program must find that out itself and end with
// status 1 and a message, before Qt aborts the process over the failed connection.
TEST_F(Program, a_display_with_no_server_behind_it_is_no_window_and_no_abort) {
  const std::string display = ":97";
  // A socket at this path suggests a server on display 97, and then the premise of the test does
  // not hold.
  if (fs::exists("/tmp/.X11-unix/X97")) GTEST_SKIP() << "an X server answers on " << display;
  const e2e::TExit exit = Start({"--seconds", "0.2"}, "", {{"DISPLAY", display}})->Wait();
  EXPECT_EQ(exit.status, 1);
  EXPECT_EQ(exit.out, "");
  EXPECT_TRUE(exit.err.starts_with("tarnwick: no window can be shown: the display cannot be opened (")) << exit.err;
  EXPECT_TRUE(exit.err.ends_with(").\nUse --headless for a run without one.\n")) << exit.err;
}

TEST_F(Program, a_timed_run_with_a_window_logs_and_exits_like_a_headless_one) {
  // Qt's offscreen platform makes windows without a display server. It has to be passed as an
  // extra variable, because TProgramProcess drops an inherited QT_QPA_PLATFORM.
  auto program = Start({"--seconds", "0.3", "--log", "window.csv"}, "", {{"QT_QPA_PLATFORM", "offscreen"}});
  const e2e::TExit exit = program->Wait();
  EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
  // With a window the status lines are not printed, so the run is judged by its status and its
  // log.
  EXPECT_EQ(exit.out, "");
  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FFolder / "window.csv", "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 0u);
}
#endif

}  // namespace
