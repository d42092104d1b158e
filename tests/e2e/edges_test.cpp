// The real program at the edges of its outputs, locks, limits and split
// files: no run that reports success over a hole in its log, and no run that
// hangs past its time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/e2e/simulated_log.h"
#include "tests/e2e/small_tmpfs.h"

namespace {

using namespace e2e;

constexpr std::chrono::seconds kHangLimit{60};

/// A bash script that runs the program as "$0" with the arguments after it.
std::vector<std::string> Script(const std::string& script, const std::vector<std::string>& arguments = {}) {
  return With({"-c", script, TARNWICK_PROGRAM}, arguments);
}

class Edges : public Program {
 protected:
  /// The script's run, which must end within kHangLimit.
  TExit RunScript(const std::string& script, const std::string& simulation = "") {
    const std::optional<TExit> exit = Start(Script(script), simulation, {}, "/bin/bash")->Wait(kHangLimit);
    if (!exit) ADD_FAILURE() << "still running after " << kHangLimit.count() << " s: " << script;
    return exit.value_or(TExit{});
  }

  /// A second program beside a running one: in a folder of its own, for
  /// its own standard output and error.
  TExit RunBeside(const std::vector<std::string>& arguments, const std::string& program = TARNWICK_PROGRAM) {
    fs::create_directories(FFolder / "beside");
    TProgramProcess process(program, arguments, FFolder / "beside", Environment(""));
    const std::optional<TExit> exit = process.Wait(kHangLimit);
    if (!exit) ADD_FAILURE() << "still running after " << kHangLimit.count() << " s";
    return exit.value_or(TExit{});
  }

  TExit RunWithin(const std::vector<std::string>& arguments, const std::string& simulation = "") {
    const std::optional<TExit> exit = Start(arguments, simulation)->Wait(kHangLimit);
    if (!exit) ADD_FAILURE() << "still running after " << kHangLimit.count() << " s";
    return exit.value_or(TExit{});
  }

  /// Every file of a split log (run.csv, run-0002.csv, ...), in order.
  std::vector<fs::path> SplitFiles(const std::string& stem = "run") const {
    std::vector<fs::path> files;
    for (int number = 1;; ++number) {
      char name[64];
      if (number == 1) {
        std::snprintf(name, sizeof name, "%s.csv", stem.c_str());
      } else {
        std::snprintf(name, sizeof name, "%s-%.4d.csv", stem.c_str(), number);
      }
      if (!fs::exists(FFolder / name)) return files;
      files.push_back(FFolder / name);
    }
  }

  /// The files joined, each checked to hold its header once, at its start,
  /// and at least one data line.
  std::string JoinedRecords(const std::vector<fs::path>& files) const {
    std::string joined = kHeader;
    for (const fs::path& file : files) {
      const std::string content = ContentOf(file);
      EXPECT_TRUE(content.starts_with(kHeader)) << file << " does not start with the header";
      EXPECT_EQ(content.find(kHeader, 1), std::string::npos) << file << " holds a second header";
      EXPECT_GT(content.size(), kHeader.size()) << file << " holds no record";
      if (content.starts_with(kHeader)) joined += content.substr(kHeader.size());
    }
    return joined;
  }

  /// Whether the joined files are a whole prefix of the default simulation.
  void ExpectWholePrefix(const std::vector<fs::path>& files) {
    std::ofstream(FFolder / "joined", std::ios::binary) << JoinedRecords(files);
    const TLogCheck log = CheckSimulatedLog(FFolder / "joined", "", {1, 1});
    EXPECT_EQ(log.problem, "");
    EXPECT_GT(log.records, 0u);
  }
};

// ---- Data that would be lost while the run exits 0 ----

// A log whose reader stalls makes the writer's queue grow until memory runs
// out: the first buffer that cannot be processed ends the run, and the log
// holds every record before it and none after.
TEST_F(Edges, a_buffer_that_cannot_be_processed_ends_the_run_with_status_3_and_no_hole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  const TExit exit = RunScript(
      "prlimit --as=$((400 * 1024 * 1024)) \"$0\" --headless --seconds 8 --log >(sleep 4; cat > slow.csv); "
      "status=$?; wait $!; exit $status",
      "rate 2000000");
  EXPECT_EQ(exit.status, 3) << exit.err;
  EXPECT_NE(exit.out.find("Out of memory"), std::string::npos) << exit.out;
  EXPECT_EQ(exit.out.find("Stopped."), std::string::npos) << exit.out;
  EXPECT_NE(exit.err.find("tarnwick: Out of memory."), std::string::npos) << exit.err;
  const TLogCheck log = CheckSimulatedLog(FFolder / "slow.csv", "rate 2000000", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 0u);
#endif
}

// Standard output that is a regular file is a log file like any other: the
// one-writer rule holds for it both ways.
TEST_F(Edges, a_log_on_standard_output_and_one_by_name_on_the_same_file_exclude_each_other) {
  auto first = Start(Script("exec \"$0\" --headless --log - > one.csv"), "", {}, "/bin/bash");
  ASSERT_TRUE(first->WaitForError("Started.\n"));
  const TExit named = RunBeside({"--headless", "--seconds", "0.3", "--log", "../one.csv"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("Cannot create file ../one.csv"), std::string::npos) << named.err;
  first->Signal(SIGTERM);
  const TExit exit = first->Wait();
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(CheckSimulatedLog(FFolder / "one.csv", "", {1, 1}).problem, "");

  auto byName = Start({"--headless", "--log", "two.csv"});
  ASSERT_TRUE(byName->WaitForOutput("Started.\n"));
  const TExit appended = RunBeside(Script("\"$0\" --headless --seconds 0.3 --log - >> ../two.csv"), "/bin/bash");
  EXPECT_EQ(appended.status, 1);
  byName->Signal(SIGTERM);
  const TExit second = byName->Wait();
  EXPECT_EQ(second.status, 0) << second.err;
  ExpectCleanRunLogged(FFolder / "two.csv", second.out);
}

// A name for standard output is standard output: the status lines do not
// land in the log.
TEST_F(Edges, a_log_named_by_a_path_to_standard_output_is_the_log_on_standard_output) {
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const TExit exit = RunScript("\"$0\" --headless --seconds 0.3 --log " + std::string(name) + " > out.csv");
    EXPECT_EQ(exit.status, 0) << exit.err;
    ExpectCleanRunLogged(FFolder / "out.csv", exit.err);
  }
}

TEST_F(Edges, an_empty_log_name_is_a_usage_error) {
  const TExit exit = RunWithin({"--headless", "--seconds", "0.3", "--log", ""});
  EXPECT_EQ(exit.status, 2);
  EXPECT_EQ(exit.out, "");
  EXPECT_NE(exit.err.find("--log needs a file name"), std::string::npos) << exit.err;
}

// Standard output closed, or shared with standard error (2>&1): the log
// would have nowhere to go, or the status lines would land in it.
TEST_F(Edges, a_log_on_standard_output_needs_one_of_its_own) {
  for (const std::string redirection : {">&-", "> a.csv 2>&1", "2>&1 | cat > a.csv"}) {
    SCOPED_TRACE(redirection);
    RunScript("\"$0\" --headless --seconds 0.3 --log - " + redirection + "; echo ${PIPESTATUS[0]} > status");
    EXPECT_EQ(ContentOf(FFolder / "status"), "2\n");
    EXPECT_EQ(ContentOf(FFolder / "a.csv").find("Start"), std::string::npos);
  }
}

// The pipe that the program shares with what runs after it stays as it was
// given: blocking.
TEST_F(Edges, a_log_on_standard_output_leaves_the_shared_pipe_as_it_found_it) {
  const TExit exit =
      RunScript("set -o pipefail; (\"$0\" --headless --seconds 0.3 --log -; seq 1 3000000) | (sleep 2; tail -n 1)");
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(exit.out, "3000000\n");
  EXPECT_EQ(exit.err.find("seq:"), std::string::npos) << exit.err;
}

// ---- Runs that used to hang ----

/// Holds a record lock of another program's kind (fcntl, as lockf takes it)
/// on the whole of a file, from this test process.
class TForeignLock {
 public:
  TForeignLock(const fs::path& path, short type)
      : FFd(open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_WRONLY) | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    FLocked = FFd >= 0 && fcntl(FFd, F_SETLK, &lock) == 0;
  }
  ~TForeignLock() {
    if (FFd >= 0) close(FFd);
  }
  TForeignLock(const TForeignLock&) = delete;
  TForeignLock& operator=(const TForeignLock&) = delete;
  bool Locked() const { return FLocked; }

 private:
  int FFd;
  bool FLocked = false;
};

// A file another program has locked is refused at once, whether it is the
// log's first file or a next one.
TEST_F(Edges, a_log_file_locked_by_another_program_is_refused_without_waiting) {
  for (const short type : {short{F_WRLCK}, short{F_RDLCK}}) {
    SCOPED_TRACE(type == F_WRLCK ? "exclusive" : "shared");
    {
      TForeignLock lock(FFolder / "locked.csv", type);
      ASSERT_TRUE(lock.Locked());
      const TExit exit = RunWithin({"--headless", "--seconds", "0.3", "--log", "locked.csv"});
      EXPECT_EQ(exit.status, 1);
      EXPECT_NE(exit.err.find("Cannot create file locked.csv"), std::string::npos) << exit.err;
    }
    {
      // Locked once the run has started: a series never starts over a file of its own.
      fs::remove(FFolder / "run.csv");
      auto run = Start({"--headless", "--seconds", "4", "--log", "run.csv", "--split-time", "2"});
      ASSERT_TRUE(run->WaitForOutput("Started.\n"));
      TForeignLock lock(FFolder / "run-0002.csv", type);
      ASSERT_TRUE(lock.Locked());
      const std::optional<TExit> exit = run->Wait(kHangLimit);
      ASSERT_TRUE(exit) << "still running after " << kHangLimit.count() << " s";
      EXPECT_EQ(exit->status, 3);
      EXPECT_NE(exit->err.find("Cannot create file run-0002.csv"), std::string::npos) << exit->err;
    }
    fs::remove(FFolder / "run-0002.csv");
  }
}

// The simulator reads only regular files: a FIFO would wait for a writer for ever.
TEST_F(Edges, a_fifo_in_the_simulation_is_refused_rather_than_waited_for) {
  ASSERT_EQ(mkfifo((FFolder / "fifo").c_str(), 0600), 0);
  const TExit listed = RunWithin({"--list-devices"}, "@" + (FFolder / "fifo").string());
  EXPECT_EQ(listed.out, "");
  EXPECT_NE(listed.err.find("cannot read the file"), std::string::npos) << listed.err;

  const TExit replayed =
      RunWithin({"--headless", "--seconds", "0.3", "--no-log"}, "replay " + (FFolder / "fifo").string());
  EXPECT_EQ(replayed.status, 1);
  EXPECT_EQ(replayed.out, "Starting\xE2\x80\xA6\nError 6 from ADC_BulkContinuousCallbackStart.\n");
}

// A replay or an included file that cannot be read says why, and which file.
TEST_F(Edges, a_replay_or_an_included_file_that_cannot_be_read_names_the_systems_cause_and_the_file) {
  fs::create_directories(FFolder / "folder");
  std::ofstream(FFolder / "secret.bin", std::ios::binary) << std::string(64, '\0');
  fs::permissions(FFolder / "secret.bin", fs::perms::owner_write);
  struct TCase {
    std::string name, cause;
    bool root;  // the cause holds for root too
  };
  const std::vector<TCase> cases = {{"missing.bin", "No such file or directory", true},
                                    {"folder", "Is a directory", true},
                                    {"secret.bin/x.bin", "Not a directory", true},
                                    {"secret.bin", "Permission denied", false}};
  for (const TCase& c : cases) {
    if (!c.root && geteuid() == 0) continue;  // root reads every file
    const std::string path = (FFolder / c.name).string();
    const TExit replayed = RunWithin({"--headless", "--seconds", "0.3", "--no-log"}, "replay " + path);
    EXPECT_EQ(replayed.status, 1) << c.name;
    EXPECT_EQ(replayed.out, "Starting\xE2\x80\xA6\nError 6 from ADC_BulkContinuousCallbackStart.\n") << c.name;
    EXPECT_NE(replayed.err.find("libkelvus (simulator): replay: Cannot open file " + path + ": " + c.cause + "\n"),
              std::string::npos)
        << c.name << ": " << replayed.err;
    const TExit listed = RunWithin({"--list-devices"}, "@" + path);
    EXPECT_NE(listed.err.find("cannot read the file " + path + ": " + c.cause + "; every call fails"),
              std::string::npos)
        << c.name << ": " << listed.err;
  }
}

// With `1<>fifo` the program's standard output can read the FIFO too; the
// log must not be its own reader once the real one has gone.
TEST_F(Edges, a_log_on_a_fifo_opened_for_reading_and_writing_ends_when_its_reader_quits) {
  ASSERT_EQ(mkfifo((FFolder / "f").c_str(), 0600), 0);
  const TExit exit = RunScript(
      "head -c 1000 f > head.csv & \"$0\" --headless --seconds 1 --log - 1<>f; status=$?; "
      "wait; exit $status");
  EXPECT_EQ(exit.status, 3);
  EXPECT_NE(exit.err.find("EWriteError: Stream write error"), std::string::npos) << exit.err;
  EXPECT_TRUE(ContentOf(FFolder / "head.csv").starts_with(kHeader + "0,"));
}

// Standard error on a full pipe that nobody reads: what does not fit is
// dropped, and neither the "Logging to" lines nor Stop wait for the reader.
TEST_F(Edges, standard_error_that_nobody_reads_holds_up_nothing) {
  const TExit exit = RunScript(
      "mkfifo full && exec 3<>full && (timeout 0.5 cat /dev/zero >&3; true) && "
      "\"$0\" --headless --seconds 2 --log run.csv --split-size 64K 2>&3");
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_TRUE(exit.out.starts_with(kCleanRun)) << exit.out;
  ExpectWholePrefix(SplitFiles());
}

// `timeout -s INT` signals the program and its group: one press of Ctrl-C.
TEST_F(Edges, the_two_sigints_of_timeout_are_one_press_and_abandon_nothing) {
  for (int run = 0; run < 3; ++run) {
    const TExit exit = RunScript("timeout -s INT 1 \"$0\" --headless --log t.csv");
    EXPECT_EQ(exit.status, 124) << exit.err;
    EXPECT_EQ(exit.err, "");
    ExpectCleanRunLogged(FFolder / "t.csv", exit.out);
  }
}

// ---- A file size limit ----

TEST_F(Edges, a_file_size_limit_ends_the_log_like_a_full_disk) {
  const TExit exit = RunScript("ulimit -f 500; exec \"$0\" --headless --seconds 2 --log u.csv");
  EXPECT_EQ(exit.status, 3);
  EXPECT_TRUE(exit.out.starts_with(kCleanRun)) << exit.out;
  EXPECT_EQ(exit.err, "EWriteError: Stream write error\nFile too large: u.csv\n");
  const std::string log = ContentOf(FFolder / "u.csv");
  EXPECT_GT(log.size(), 400000u);
  EXPECT_LE(log.size(), 512000u);
  EXPECT_EQ(CheckSimulatedLog(FFolder / "u.csv", "", {1, 1}).problem, "");
}

// ---- Split files ----

TEST_F(Edges, a_split_time_shorter_than_a_buffer_gives_each_file_its_header_once) {
  const TExit exit = RunWithin({"--headless", "--seconds", "0.5", "--log", "run.csv", "--split-time", "0.001"});
  EXPECT_EQ(exit.status, 0) << exit.err;
  const std::vector<fs::path> files = SplitFiles();
  EXPECT_GE(files.size(), 3u);
  ExpectWholePrefix(files);
}

// Files of a page each on a disk of a few pages: the disk is full just when
// a next file is to take its header. Small buffers at a low rate, so that
// the device's ring (64 buffers) still lasts long enough not to overrun.
TEST_F(Edges, a_next_file_whose_header_does_not_fit_is_not_left_behind) {
  TSmallTmpfs disk(FFolder / "small", "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error() << ")";
  const TExit exit = RunWithin({"--headless", "--seconds", "2", "--log", "small/run.csv", "--split-size", "4K"},
                               "rate 10000; chunk 256");
  EXPECT_EQ(exit.status, 3);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(FFolder / "small")) {
    if (entry.path().string().ends_with(".run.json")) continue;  // the run record, no log file
    ++files;
    EXPECT_TRUE(ContentOf(entry.path()).starts_with(kHeader)) << entry.path() << " has no header";
  }
  EXPECT_GE(files, 8u);
  // The file that could not take its header is named, and gone.
  const std::string full = "No space left on device: ";
  const std::size_t at = exit.err.find(full);
  ASSERT_NE(at, std::string::npos) << exit.err;
  const std::string name = exit.err.substr(at + full.size(), exit.err.find('\n', at) - at - full.size());
  EXPECT_FALSE(fs::exists(FFolder / name)) << name;
}

TEST_F(Edges, only_a_regular_file_can_be_split) {
  ASSERT_EQ(mkfifo((FFolder / "fifo").c_str(), 0600), 0);
  for (const std::string& log : {std::string("/dev/null"), (FFolder / "fifo").string()}) {
    SCOPED_TRACE(log);
    const TExit exit = RunWithin({"--headless", "--seconds", "0.3", "--log", log, "--split-size", "1M"});
    EXPECT_EQ(exit.status, 2);
    EXPECT_NE(exit.err.find("only a regular file can be split"), std::string::npos) << exit.err;
  }
  EXPECT_FALSE(fs::exists(FFolder / "fifo-0002"));
}

// A run owns its whole series: its finished files are not another run's to
// overwrite, and a new series does not mix with the files of an old one.
TEST_F(Edges, a_split_series_is_never_mixed_with_another) {
  auto first = Start({"--headless", "--log", "one.csv", "--split-size", "64K"});
  ASSERT_TRUE(first->WaitForError("Logging to one-0003.csv\n"));
  const TExit second = RunBeside({"--headless", "--seconds", "0.3", "--log", "../one.csv"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("Cannot create file ../one.csv"), std::string::npos) << second.err;
  first->Signal(SIGTERM);
  EXPECT_EQ(first->Wait().status, 0);
  ExpectWholePrefix(SplitFiles("one"));

  const TExit rerun = RunWithin({"--headless", "--seconds", "0.3", "--log", "one.csv", "--split-size", "64K"});
  EXPECT_EQ(rerun.status, 1);
  EXPECT_NE(rerun.err.find("one-0002.csv"), std::string::npos) << rerun.err;
  ExpectWholePrefix(SplitFiles("one"));
}

// ---- Errors that must be told ----

// Headless, the system's words and the file follow the seeded line.
TEST_F(Edges, a_log_in_a_missing_folder_names_the_cause_and_the_file) {
  const TExit exit = RunWithin({"--headless", "--seconds", "0.3", "--log", "no-such-folder/run.csv"});
  EXPECT_EQ(exit.status, 1);
  EXPECT_EQ(exit.err,
            "tarnwick: Cannot create file no-such-folder/run.csv.\n"
            "No such file or directory: no-such-folder/run.csv\n");
}

TEST_F(Edges, quiet_still_tells_a_failed_start_or_stop_on_standard_error) {
  const TExit start =
      RunWithin({"--headless", "--quiet", "--seconds", "0.3", "--no-log"}, "fail ADC_BulkContinuousCallbackStart 9");
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.out, "");
  EXPECT_EQ(start.err, "tarnwick: Error 9 from ADC_BulkContinuousCallbackStart.\n");

  const TExit stop = RunWithin({"--headless", "--quiet", "--seconds", "0.3", "--no-log"}, "iostatus 7");
  EXPECT_EQ(stop.status, 3);
  EXPECT_EQ(stop.out, "");
  EXPECT_EQ(stop.err, "tarnwick: I/O error 7 occurred.\n");
}

TEST_F(Edges, a_statement_with_a_nul_byte_is_quoted_whole) {
  std::ofstream(FFolder / "sim.txt", std::ios::binary) << std::string("rate 1000\0x\n", 12);
  const TExit exit = RunWithin({"--list-devices"}, "@" + (FFolder / "sim.txt").string());
  EXPECT_NE(exit.err.find("\"rate 1000\\x00x\""), std::string::npos) << exit.err;
}

}  // namespace
