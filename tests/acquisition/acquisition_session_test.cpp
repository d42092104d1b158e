// The acquisition session alone, with no form, no application and no
// display: Start and Stop with a request against the simulated device, its
// five acquisition calls recorded. The status lines and calls are those the
// window's own tests expect of the same runs.

#include "acquisition/acquisition_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/device_selection.h"
#include "platform/framework/exceptions.h"
#include "platform/os/regional.h"
#include "tests/acquisition/recording_library.h"
#include "tests/acquisition/stream_file.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Counts the notices the session posts, so that a test can compare their number with the polls it
// made.
class TCountingReadings final : public TReadingsNotice {
 public:
  void PostReadings() override { ++Posts; }
  int Posts = 0;
};

class Session : public testing::Test {
 protected:
  // The fixture's members, FSession among them, are constructed before this runs, so the session
  // already exists when Kelvus is replaced by the recording table. The recording is emptied first,
  // because it is one object shared by the whole test program.
  void SetUp() override {
    library = TLibraryRecording{};
    Kelvus = RecordingLibrary();
    Configure("chunk 24; rate max");
  }
  // Kelvus and KELVUS_SIM belong to the process, not to the fixture; left as they are, they would
  // carry over into the next test. FSession is destroyed only after this, with the linked library
  // back in Kelvus.
  void TearDown() override {
    Kelvus = LinkedDeviceLibrary();
    unsetenv("KELVUS_SIM");
  }

  // The last argument makes setenv overwrite, so a test's configuration replaces that of SetUp as
  // a whole. A test that still wants "chunk 24" has to say so again.
  static void Configure(const std::string& configuration) { setenv("KELVUS_SIM", configuration.c_str(), 1); }

  /// Scans as the program does at its start; the device found first.
  static std::int32_t FirstDevice() {
    const std::vector<TDeviceEntry> devices = ScanDevices();
    // -1 stands for no device. The no_device case passes it on to Start and expects the refusal to
    // come from ADC_SetConfig.
    return devices.empty() ? -1 : devices.front().Index;
  }

  /// Start, `polls` polls and Stop (none after a failed Start); every line.
  std::vector<std::string> Run(const TStartRequest& request, int polls) {
    std::vector<std::string> lines = FSession.Start(request).StatusLines;
    // After a failed Start there is nothing to poll or stop, so the lines end with the error. A
    // case that fails to start therefore proves as well that no "Stopping" line follows.
    if (!FSession.Acquiring()) return lines;
    // The outcomes of these polls are dropped, so the lines of a poll that ends the acquisition
    // would be lost here; the SessionEnd tests use PollUntilEnded for that.
    for (int i = 0; i < polls; ++i) FSession.Poll();
    for (std::string& line : FSession.Stop().StatusLines) lines.push_back(std::move(line));
    return lines;
  }

  // Declared before FSession, which is given it on construction; members are built in this order
  // and destroyed in the reverse one.
  TCountingReadings FReadings;
  TAcquisitionSession FSession{FReadings, DecimalSymbol};
};

// One configuration of the simulator and the lines a run with one poll gives. The lines are
// Windows-1252 bytes: \x85 is the ellipsis and \xB5 the micro sign.
struct TRunCase {
  const char* name;
  const char* configuration;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.name; }

class SessionRuns : public Session, public testing::WithParamInterface<TRunCase> {};

TEST_P(SessionRuns, give_the_windows_status_lines) {
  const TRunCase& c = GetParam();
  // Set before the scan in FirstDevice, since "nodevice" has to be in force when the devices are
  // listed.
  Configure(c.configuration);
  TStartRequest request;
  request.DeviceIndex = FirstDevice();
  request.Ranges = {1, 1};
  EXPECT_EQ(Run(request, 1), c.lines);
  EXPECT_FALSE(FSession.Acquiring());
}

// In clean_run the one poll takes a chunk of 24 bytes, which is three records of 8 bytes stamped
// 0, 10 and 20 µs, hence "Acquired to 20". The io_status case gets the same data, but its error
// line takes the place of "Stopped.". The code 4294967295 is the largest 32-bit value and would
// read -1 if it were printed as signed.
INSTANTIATE_TEST_SUITE_P(
    Acquisition, SessionRuns,
    testing::Values(
        TRunCase{"clean_run",
                 "chunk 24; rate max",
                 {"Starting\x85", "Started.", "Stopping\x85", "Stopped.", "Acquired to 20\xB5s."}},
        TRunCase{"set_config_fails", "fail ADC_SetConfig 9", {"Starting\x85", "Error 9 from ADC_SetConfig."}},
        TRunCase{"start_fails",
                 "fail ADC_BulkContinuousCallbackStart 4294967295",
                 {"Starting\x85", "Error 4294967295 from ADC_BulkContinuousCallbackStart."}},
        TRunCase{"io_status",
                 "chunk 24; rate max; iostatus 5",
                 {"Starting\x85", "Started.", "Stopping\x85", "I/O error 5 occurred.", "Acquired to 20\xB5s."}},
        TRunCase{"no_device", "nodevice", {"Starting\x85", "Error 1 from ADC_SetConfig."}}),
    [](const testing::TestParamInfo<TRunCase>& paramInfo) { return paramInfo.param.name; });

TEST_F(Session, calls_the_library_in_the_windows_order_with_the_requests_device_and_range_codes) {
  TStartRequest request;
  request.DeviceIndex = FirstDevice();
  // Two different codes, so that swapped channels would show in the recorded "6 3".
  request.Ranges = {6, 3};
  // Cleared after the scan, so that the list compared below holds the calls of the run alone.
  library.calls.clear();
  Run(request, 1);
  // The first ADC_GetBuf is the single poll; the second, after ADC_BulkContinuousEnd, is made by
  // Stop. The start call carries a ring of 1048576 bytes, 64 buffers and a null callback: buffers
  // are fetched by polling.
  EXPECT_EQ(library.calls, (std::vector<std::string>{
                               "ADC_SetConfig 0 6 3 2",
                               "KELVUS_ClearFIFO 0 0",
                               "ADC_BulkContinuousCallbackStart 0 1048576 64 0 null",
                               "ADC_GetBuf 0 0 0 0",
                               "ADC_BulkContinuousEnd 0 0",
                               "ADC_GetBuf 0 0 0 0",
                           }));
  EXPECT_EQ(FReadings.Posts, 1);
}

TEST_F(Session, logs_every_record_to_the_requested_file) {
  const TTempFolder folder("tarnwick-session");
  TStartRequest request;
  request.DeviceIndex = FirstDevice();
  request.Ranges = {1, 1};
  request.Log = TLogKind::GivenName;
  request.LogFileName = (folder.Path() / "run.csv").string();
  Run(request, 2);
  // Read in binary mode, so that text.size() is the byte count on disk that LogFileBytes has to
  // match.
  std::ifstream file(request.LogFileName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(0, CsvHeader.size()), CsvHeader);
  EXPECT_EQ(FSession.LogFileName(), request.LogFileName);
  EXPECT_EQ(FSession.LogFileBytes(), text.size());
  EXPECT_TRUE(FSession.LastStopClean());
  EXPECT_TRUE(FSession.LastLogComplete());
}

TEST_F(Session, a_log_file_that_cannot_be_created_is_the_outcomes_error_and_nothing_starts) {
  TStartRequest request;
  request.DeviceIndex = FirstDevice();
  request.Log = TLogKind::GivenName;
  request.LogFileName = "no-such-folder/run.csv";
  library.calls.clear();
  const TSessionOutcome outcome = FSession.Start(request);
  EXPECT_EQ(outcome.StatusLines, std::vector<std::string>{"Starting\x85"});
  // An assertion that ends the test, because rethrowing a null exception_ptr is undefined.
  ASSERT_TRUE(outcome.Error);
  EXPECT_THROW(std::rethrow_exception(outcome.Error), EFCreateError);
  EXPECT_EQ(FSession.LogCreateCause(), "No such file or directory: no-such-folder/run.csv");
  EXPECT_FALSE(FSession.Acquiring());
  // None of the five recorded calls was made: the log is created before the device is configured,
  // so a bad name leaves the device alone.
  EXPECT_TRUE(library.calls.empty());
}

TEST_F(Session, tells_each_status_line_as_it_is_added) {
  std::vector<std::string> told;
  FSession.SetStatusNotice([&told](const std::string& line) { told.push_back(line); });
  TStartRequest request;
  request.DeviceIndex = FirstDevice();
  const std::vector<std::string> returned = Run(request, 0);
  EXPECT_EQ(told, returned);
}

// ---- An acquisition that ends by itself ----

class SessionEnd : public Session {
 protected:
  /// Starts logging to run.csv from the first device.
  void StartLogging() {
    TStartRequest request;
    request.DeviceIndex = FirstDevice();
    request.Ranges = {1, 1};
    request.Log = TLogKind::GivenName;
    request.LogFileName = Log().string();
    ASSERT_EQ(FSession.Start(request).StatusLines, (std::vector<std::string>{"Starting\x85", "Started."}));
  }
  /// Polls until a poll ends the acquisition (at most `polls` polls, with a
  /// pause of `pause` whenever no buffer came); its outcome.
  std::optional<TSessionOutcome> PollUntilEnded(int polls, std::chrono::milliseconds pause = {}) {
    // FPolls is a member so that a test can read afterwards which poll ended the run. If none did,
    // it is left at polls + 1.
    for (FPolls = 1; FPolls <= polls; ++FPolls) {
      TPollOutcome poll = FSession.Poll();
      if (poll.Ended) return std::move(poll.Ended);
      if (!poll.Processed) std::this_thread::sleep_for(pause);
    }
    return std::nullopt;
  }
  fs::path Log() const { return FFolder.Path() / "run.csv"; }

  TTempFolder FFolder{"tarnwick-session"};
  int FPolls = 0;
};

TEST_F(SessionEnd, a_replay_used_up_stops_at_the_poll_cleanly_with_every_record_logged) {
  // Ten records of 8 bytes are 80 bytes, which chunks of 24 split into 24, 24, 24 and 8. Those
  // take four polls and the fifth finds the end. The last record is number 9, at 9 * 10 = 90 µs.
  WriteStream(FFolder.Path() / "stream.bin", 10);
  Configure("replay " + (FFolder.Path() / "stream.bin").string() + "; rate max; chunk 24");
  StartLogging();
  library.calls.clear();
  const std::optional<TSessionOutcome> ended = PollUntilEnded(100);
  ASSERT_TRUE(ended);
  EXPECT_EQ(FPolls, 5) << "four buffers, the last one short, then the end";
  EXPECT_EQ(ended->StatusLines, (std::vector<std::string>{"Stopping\x85", "Stopped.", "Acquired to 90\xB5s."}));
  EXPECT_FALSE(ended->Error);
  EXPECT_FALSE(FSession.Acquiring());
  EXPECT_TRUE(FSession.LastStopClean());
  EXPECT_TRUE(FSession.LastLogComplete());
  EXPECT_TRUE(FSession.FailureLines().empty());
  // The poll that ends the run also closes the acquisition on the device, and does so once.
  EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "ADC_BulkContinuousEnd 0 0"), 1);
  EXPECT_EQ(LoggedMicroseconds(Log()), EveryTenMicroseconds(10));
}

TEST_F(SessionEnd, an_overrun_stops_at_the_poll_with_the_io_error_and_every_record_before_it_logged) {
  Configure("chunk 8");  // a record per buffer, 100,000 a second: the ring holds 0.64 ms
  StartLogging();
  // Pauses far longer than the ring lasts: it overruns, the device stops.
  const std::optional<TSessionOutcome> ended = PollUntilEnded(100000, std::chrono::milliseconds(20));
  ASSERT_TRUE(ended);
  // How many records arrive before the overrun depends on timing, so the expected lines and log
  // are derived from the session's own count. It must not be zero, or records - 1 below would wrap
  // around.
  const std::uint64_t records = FSession.RecordsReceived();
  ASSERT_GT(records, 0u);
  EXPECT_EQ(ended->StatusLines,
            (std::vector<std::string>{"Stopping\x85", "I/O error 7 occurred.",
                                      "Acquired to " + std::to_string((records - 1) * 10) + "\xB5s."}));
  EXPECT_FALSE(ended->Error);
  EXPECT_FALSE(FSession.Acquiring());
  EXPECT_FALSE(FSession.LastStopClean());
  // A stop with an I/O error is not clean, yet the log is complete: the two are reported
  // separately.
  EXPECT_TRUE(FSession.LastLogComplete());
  EXPECT_EQ(FSession.FailureLines(), std::vector<std::string>{"I/O error 7 occurred."});
  EXPECT_EQ(LoggedMicroseconds(Log()), EveryTenMicroseconds(records));
}

TEST_F(SessionEnd, a_status_that_only_means_nothing_yet_is_ignored) {
  Configure("chunk 24; rate max; fail ADC_GetBuf 3");
  StartLogging();
  // Ten polls that get status 3 from ADC_GetBuf neither end the run nor count as a failure. No
  // record came in, so the closing line says 0 µs.
  EXPECT_FALSE(PollUntilEnded(10));
  EXPECT_TRUE(FSession.Acquiring());
  EXPECT_EQ(FSession.Stop().StatusLines, (std::vector<std::string>{"Stopping\x85", "Stopped.", "Acquired to 0\xB5s."}));
}

}  // namespace
