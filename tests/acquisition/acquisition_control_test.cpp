// Start, the idle poll and Stop on the program's main window, with no
// display, the simulated device (KELVUS_SIM) and a temporary folder as the
// current directory. The five library functions of an acquisition are
// recorded here on their way to libkelvus.so.

#include "ui/acquisition_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "acquisition/log_file_name.h"
#include "acquisition/run_record.h"
#include "core/block_processor.h"
#include "core/log_sink.h"
#include "core/sample_state.h"
#include "device/device_library.h"
#include "platform/framework/application.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"
#include "platform/framework/operator_input.h"
#include "tests/acquisition/recording_library.h"
#include "tests/acquisition/stream_file.h"
#include "tests/support/temp_folder.h"
#include "ui/main_form.h"

namespace fs = std::filesystem;

namespace {

// Drives the main window through clicks, edits and hand-run idle passes, and checks what an
// acquisition leaves behind. A test sets the simulated device through the environment first,
// because the window is created on first use and each Start meets the configuration of that
// moment. Library calls go through the recorder in `Kelvus`, polled buffers are decoded into the
// sample state, and a writer thread puts the rows into a log in the temporary current folder. The
// tests then compare the memo lines, the recorded calls, the control states and the files. Log
// contents are compared after Stop or a failed Start, when the writer has finished.
const std::string kHeader(CsvHeader);

// Counts line ends, not lines: text after the last CR LF adds nothing, so "a\r\nb" gives 1 and an
// empty text 0. A complete log therefore gives one for the header plus one per record.
int LineCount(const std::string& text) {
  int count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
  return count;
}

// For /proc/self/fd the count includes the descriptor the iteration itself holds open. That is
// harmless as long as two such counts are compared with each other and not with a fixed number.
int EntriesIn(const char* folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// A message box as the hook received it, kept so that a test can check its text and caption
// without a display.
struct TBox {
  std::string text;
  std::string caption;
};

/// The main window as the program creates it, in a temporary current folder.
class Acquisition : public testing::Test {
 protected:
  // The order matters: the recorder is in place before a window can exist, and the folders exist
  // before the process moves into them. Relative log names in the tests then land in the temporary
  // folder.
  void SetUp() override {
    // A fresh recording also drops the hooks of the test before, such as an `onSetConfig` that
    // captured that test's locals by reference.
    library = TLibraryRecording{};
    Kelvus = RecordingLibrary();
    FPrevious = fs::current_path();
    fs::create_directories(FRoot / "config");
    fs::current_path(FRoot);
    setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
    // Every poll hands over a buffer of three records, 10 µs apart.
    Configure("chunk 24; rate max");
    // Answers each box at once with IDOK, since nobody is there to press a button. The hook
    // captures the fixture, so it has to be removed before the fixture is destroyed.
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t) {
      FBoxes.push_back({text, caption});
      return IDOK;
    });
  }

  // The application goes first, while the recorder, the message hook and the temporary folder are
  // still in place for whatever its destruction does. The previous current folder comes back
  // before the members, the temporary folder among them, are destroyed.
  void TearDown() override {
    FApplication.reset();
    Kelvus = LinkedDeviceLibrary();
    MainForm = nullptr;
    SetMessageBoxHook(nullptr);
    unsetenv("KELVUS_SIM");
    unsetenv("XDG_CONFIG_HOME");
    fs::current_path(FPrevious);
  }

  // Replaces the whole configuration; nothing of the previous one is merged in. "fail
  // ADC_SetConfig 9" alone therefore also drops the chunk and rate set by SetUp.
  static void Configure(const std::string& configuration) { setenv("KELVUS_SIM", configuration.c_str(), 1); }

  // Creates the window on the first call, not in SetUp, so that a test can configure the device
  // before the window looks for it. "nodevice" relies on this: with it set first, the window
  // starts with no device selected.
  TMainForm& Window() {
    if (!FApplication) {
      FApplication = std::make_unique<TApplication>();
      Application->Initialize();
      Application->CreateForm(MainForm);
      // Forgets the calls made while the window was created, so a test's list begins with its own
      // Start.
      library.calls.clear();
    }
    return *MainForm;
  }

  TSampleState& Samples() { return Window().Acquisition->Samples(); }

  // A failed ASSERT here returns from this helper only; the calling test runs on with the failure
  // recorded. The same holds for the two press helpers.
  void LogTo(const std::string& name) { ASSERT_TRUE(OperatorEditText(*Window().GivenNameEdit, name)); }

  void PressStart() { ASSERT_TRUE(OperatorClick(*Window().StartButton)); }
  void PressStop() { ASSERT_TRUE(OperatorClick(*Window().StopButton)); }
  /// Runs the idle handler as the loop does when no message waits.
  /// Returns the Done of the last call.
  bool Poll(int times = 1) {
    // Stays true when `times` is 0, as no handler runs then.
    bool done = true;
    for (int i = 0; i < times; ++i) {
      EXPECT_TRUE(Application->OnIdle) << "no idle handler installed";
      // Calling an empty std::function would throw, so the failure recorded above ends the loop. A
      // run that ends itself removes the handler, so no poll may be asked for after that one.
      if (!Application->OnIdle) break;
      // Set again before each call because the handler reports work by clearing it; a value left
      // from the pass before would hide an idle pass.
      done = true;
      Application->OnIdle(Application, done);
    }
    return done;
  }

  std::vector<std::string> Lines() { return Window().LogMemo->Lines().Items(); }

  // Names only, in sorted order, because directory iteration has no defined order. The config
  // folder is left out as it is not a regular file.
  std::vector<fs::path> LogFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(FRoot)) {
      // The run records beside the logs have tests of their own.
      if (entry.is_regular_file() && !entry.path().string().ends_with(".run.json"))
        files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::unique_ptr<TApplication> FApplication;
  fs::path FPrevious;
  TTempFolder FTemp{"tarnwick-acquisition"};
  // Bound to the path inside `FTemp`, so it must stay declared after it: members are initialised
  // in declaration order.
  const fs::path& FRoot = FTemp.Path();
  std::vector<TBox> FBoxes;
};

// ---- Status lines ----

struct TStatusCase {
  const char* name;
  const char* configuration;
  int polls;  // -1: Start is expected to fail
  // The whole memo from the first line on, not just the last entries.
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TStatusCase& c, std::ostream* os) { *os << c.name; }

class StatusLines : public Acquisition, public testing::WithParamInterface<TStatusCase> {};

// A failed Start is not followed by a Stop, since it leaves the Stop button disabled. Either way
// the window must end up ready for another Start, with no idle handler and no message box.
TEST_P(StatusLines, of_a_start_and_stop_are_the_programs_own_bytes) {
  const TStatusCase& c = GetParam();
  Configure(c.configuration);
  PressStart();
  if (c.polls >= 0) {
    Poll(c.polls);
    PressStop();
  }
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_TRUE(Window().StartButton->Enabled());
  EXPECT_FALSE(Application->OnIdle);
  EXPECT_TRUE(FBoxes.empty());
}

// A poll brings three records 10 µs apart, so one poll ends at 20 and two polls, six records, at
// 50. The time line comes even after a failed end or an I/O error, which only take the place of
// "Stopped.". Status 4294967295 is the largest 32-bit value and checks that it is printed
// unsigned, not as -1. "\x85" and "\xB5" are single bytes, the ellipsis and the micro sign in
// Windows-1252; the s after \xB5 is no hex digit, so the escape ends there.
INSTANTIATE_TEST_SUITE_P(
    Acquisition, StatusLines,
    testing::Values(
        TStatusCase{"clean_run",
                    "chunk 24; rate max",
                    1,
                    {"Starting\x85", "Started.", "Stopping\x85", "Stopped.", "Acquired to 20\xB5s."}},
        TStatusCase{"no_record_decoded",
                    "chunk 24; rate max",
                    0,
                    {"Starting\x85", "Started.", "Stopping\x85", "Stopped.", "Acquired to 0\xB5s."}},
        TStatusCase{"set_config_fails", "fail ADC_SetConfig 9", -1, {"Starting\x85", "Error 9 from ADC_SetConfig."}},
        TStatusCase{"start_fails",
                    "fail ADC_BulkContinuousCallbackStart 4294967295",
                    -1,
                    {"Starting\x85", "Error 4294967295 from ADC_BulkContinuousCallbackStart."}},
        TStatusCase{"end_fails",
                    "chunk 24; rate max; fail ADC_BulkContinuousEnd 8",
                    2,
                    {"Starting\x85", "Started.", "Stopping\x85", "Error 8 from ADC_BulkContinuousEnd.",
                     "Acquired to 50\xB5s."}},
        TStatusCase{"io_status",
                    "chunk 24; rate max; iostatus 5",
                    1,
                    {"Starting\x85", "Started.", "Stopping\x85", "I/O error 5 occurred.", "Acquired to 20\xB5s."}},
        TStatusCase{"no_device", "nodevice", -1, {"Starting\x85", "Error 1 from ADC_SetConfig."}}),
    [](const testing::TestParamInfo<TStatusCase>& paramInfo) { return paramInfo.param.name; });

// The same window is used for both starts, so anything the failed one left switched or half open
// would show in the second. The memo keeps the lines of both.
TEST_F(Acquisition, a_start_after_a_failed_library_call_runs_in_full) {
  Configure("chunk 24; rate max; fail ADC_SetConfig 9");
  PressStart();
  Configure("chunk 24; rate max");
  PressStart();
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"Starting\x85", "Error 9 from ADC_SetConfig.", "Starting\x85", "Started."}));
  EXPECT_TRUE(Window().Acquisition->Acquiring());
}

// ---- Library calls ----

TEST_F(Acquisition, calls_the_library_in_order_with_the_fixed_arguments_and_the_range_codes) {
  Window().AD0RangeRadios->SetItemIndex(6);
  Window().AD1RangeRadios->SetItemIndex(3);
  PressStart();
  Poll();
  PressStop();
  EXPECT_EQ(library.calls, (std::vector<std::string>{
                               "ADC_SetConfig 0 6 3 2",
                               "KELVUS_ClearFIFO 0 0",
                               "ADC_BulkContinuousCallbackStart 0 1048576 64 0 null",
                               "ADC_GetBuf 0 0 0 0",
                               "ADC_BulkContinuousEnd 0 0",
                               "ADC_GetBuf 0 0 0 0",
                           }));
  // The codes sent to the device must also reach the sample state, which decoding works with.
  EXPECT_EQ(Samples().RangeCodes[0], 6);
  EXPECT_EQ(Samples().RangeCodes[1], 3);
}

TEST_F(Acquisition, a_range_group_with_no_selected_item_gives_code_0xFF) {
  // Index -1 kept in one byte becomes 255, which the recorded call shows as the second code. The
  // first code, 1, is the untouched AD0 group's.
  Window().AD1RangeRadios->SetItemIndex(-1);
  PressStart();
  EXPECT_EQ(library.calls.front(), "ADC_SetConfig 0 1 255 2");
}

TEST_F(Acquisition, passes_index_minus_one_when_no_device_is_selected_after_creating_the_log_file) {
  Configure("nodevice");
  LogTo("nodevice.csv");
  bool fileExisted = false;
  // Runs inside the recorded ADC_SetConfig call, so it sees the folder at that very moment. This
  // proves that the log file is created before the device is touched, which the final state alone
  // could not show, as the file is gone again by then.
  library.onSetConfig = [&] { fileExisted = fs::exists("nodevice.csv"); };
  PressStart();
  EXPECT_EQ(library.calls, (std::vector<std::string>{"ADC_SetConfig -1 1 1 2"}));
  EXPECT_TRUE(fileExisted);
  EXPECT_FALSE(fs::exists("nodevice.csv")) << "the failed Start removes the file it created";
}

// Done and the poll interval work together: a cleared Done asks for the next pass at once, while a
// set one lets the loop wait for the interval. The interval is above zero only during a run, and
// Stop puts it back to 0.
TEST_F(Acquisition, the_poll_asks_for_another_at_once_only_after_a_buffer) {
  Configure("chunk 24; rate max");
  PressStart();
  EXPECT_FALSE(Poll()) << "a buffer was processed: Done must be cleared";
  EXPECT_GT(Application->IdlePollInterval.count(), 0);
  PressStop();
  EXPECT_EQ(Application->IdlePollInterval.count(), 0);
  // A buffer of 16384 bytes holds 2048 records of 8 bytes, which at one record a second takes over
  // half an hour.
  Configure("chunk 16384; rate 1");  // no buffer fills within the test
  PressStart();
  EXPECT_TRUE(Poll()) << "nothing was ready: Done must stay set";
}

// Goes through HandleMessage and not Poll, because the waiting under test happens in the loop and
// not in the idle handler.
TEST_F(Acquisition, polling_with_nothing_ready_sleeps_between_fetches) {
  Configure("chunk 16384; rate 1");
  PressStart();
  library.calls.clear();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) Application->HandleMessage();
  // Counted before Stop, which makes one more fetch of its own.
  const auto fetches = std::count(library.calls.begin(), library.calls.end(), "ADC_GetBuf 0 0 0 0");
  EXPECT_GE(fetches, 1);
  // One fetch per poll interval (1 ms) at most, with room for a late timer;
  // a spinning loop makes hundreds of thousands.
  EXPECT_LE(fetches, 400);
  PressStop();
}

// The interval is read after 300 ms of real loop passes and before Stop, which sets it back to 0.
TEST_F(Acquisition, a_slow_device_lets_the_loop_sleep_longer_between_polls) {
  Configure("chunk 8; rate 1000");  // the ring would last two minutes
  PressStart();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) Application->HandleMessage();
  EXPECT_EQ(Application->IdlePollInterval, std::chrono::milliseconds(10));
  PressStop();
  EXPECT_EQ(Application->IdlePollInterval.count(), 0);
}

TEST_F(Acquisition, a_failed_buffer_fetch_is_not_reported_and_polling_goes_on) {
  Configure("chunk 24; rate max; fail ADC_GetBuf 3");
  PressStart();
  // Every fetch fails with status 3. The poll swallows it: no line in the memo, no record decoded,
  // and the run stays on until Stop.
  Poll(3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting\x85", "Started."}));
  EXPECT_EQ(Samples().LastTimestamp, 0u);
  EXPECT_TRUE(Window().Acquisition->Acquiring());
}

// 13-byte buffers leave bytes carried over at Stop; records are 10 µs apart.
TEST_F(Acquisition, each_start_begins_with_no_carried_bytes_and_timestamp_zero) {
  Configure("chunk 13; rate max; signal0 dc 0; signal1 dc 5");
  PressStart();
  Poll(2);  // three records and two bytes of the fourth
  PressStop();
  // Two buffers make 26 bytes: three records of 8 bytes and 2 bytes over. Stop leaves those in
  // place; it is the next Start that clears them.
  ASSERT_EQ(Samples().Leftover.size(), 2u);
  EXPECT_EQ(Lines().back(), "Acquired to 20\xB5s.");
  PressStart();  // no whole record in this run
  PressStop();
  // The last timestamp was 20 after the first run, so a 0 here can only come from the reset at
  // Start.
  EXPECT_EQ(Lines().back(), "Acquired to 0\xB5s.");
  LogTo("second.csv");
  PressStart();
  Poll();  // the first record, whole, and five bytes carried
  PressStop();
  // The 13 bytes hold one record and 5 bytes of the next. Had the 2 old bytes still been in front,
  // the record would be decoded out of step and the row would differ.
  EXPECT_EQ(ContentOf("second.csv"), kHeader + "0,0,5\r\n");
}

// The carried bytes and the timestamp are cleared only once ADC_SetConfig has succeeded. Moving
// that reset ahead of the call would lose the state of the last run on a Start that never got
// going.
TEST_F(Acquisition, a_start_failing_at_the_configuration_keeps_the_carried_bytes_and_timestamp) {
  Configure("chunk 13; rate max");
  PressStart();
  Poll(2);
  PressStop();
  Configure("chunk 13; rate max; fail ADC_SetConfig 9");
  PressStart();
  EXPECT_EQ(Lines().back(), "Error 9 from ADC_SetConfig.");
  EXPECT_EQ(Samples().Leftover.size(), 2u);
  EXPECT_EQ(Samples().LastTimestamp, 20u);
}

TEST_F(Acquisition, the_buffer_fetched_during_stop_is_never_processed) {
  // Makes the recorder hand out a buffer to the fetch that follows the end call, so there is
  // something that Stop could wrongly process.
  library.strayBufferAfterEnd = true;
  LogTo("stop.csv");
  PressStart();
  Poll();
  // Taken before Stop because the poll may have left messages waiting; only an increase would
  // point to the extra buffer.
  const std::size_t waiting = MessageQueue().Size();
  PressStop();
  EXPECT_EQ(library.calls.back(), "ADC_GetBuf 0 0 0 0");  // it was fetched, after the end
  EXPECT_EQ(Samples().LastTimestamp, 20u);
  EXPECT_EQ(Lines().back(), "Acquired to 20\xB5s.");
  EXPECT_EQ(MessageQueue().Size(), waiting);  // no WM_READINGS for it
  EXPECT_EQ(ContentOf("stop.csv").find("67108863"), std::string::npos);
}

// ---- Window states ----

struct TControlStates {
  // The four switches that change together: `ranges` stands for both range groups, `groups` for
  // the device and log groups along with the controls in them.
  bool startButton, stopButton, ranges, groups;
};

// The memo is expected to be enabled in every state, so that the status lines stay usable during a
// run.
void ExpectStates(TMainForm& w, const TControlStates& s) {
  EXPECT_EQ(w.StartButton->Enabled(), s.startButton);
  EXPECT_EQ(w.StopButton->Enabled(), s.stopButton);
  EXPECT_EQ(w.AD0RangeRadios->Enabled(), s.ranges);
  EXPECT_EQ(w.AD1RangeRadios->Enabled(), s.ranges);
  for (TControl* c :
       std::initializer_list<TControl*>{w.DeviceGroup, w.DeviceCombo, w.DeviceDetectButton, w.LogGroup, w.Label1,
                                        w.TimestampRadio, w.GivenNameRadio, w.GivenNameEdit, w.NoLogRadio}) {
    // Names the control, as the loop would otherwise not tell which one failed.
    EXPECT_EQ(c->Enabled(), s.groups) << c->Name();
  }
  EXPECT_TRUE(w.LogMemo->Enabled());
}

// The ranges and both groups are locked for as long as the run lasts. The idle handler is
// installed and removed in step with them, so a switched window without a handler, or the reverse,
// fails here.
TEST_F(Acquisition, start_and_stop_switch_the_window_between_its_two_states) {
  TMainForm& w = Window();
  ExpectStates(w, {true, false, true, true});
  PressStart();
  ExpectStates(w, {false, true, false, false});
  EXPECT_TRUE(Application->OnIdle);
  EXPECT_TRUE(w.Acquisition->Acquiring());
  PressStop();
  ExpectStates(w, {true, false, true, true});
  EXPECT_FALSE(Application->OnIdle);
  EXPECT_FALSE(w.Acquisition->Acquiring());
}

// The failure comes at the last library call of a Start, after the configuration was accepted, so
// whatever was switched by then has to be switched back.
TEST_F(Acquisition, a_failed_start_leaves_the_window_stopped) {
  Configure("fail ADC_BulkContinuousCallbackStart 2");
  PressStart();
  ExpectStates(Window(), {true, false, true, true});
  EXPECT_FALSE(Application->OnIdle);
}

TEST_F(Acquisition, set_group_enabled_sets_the_group_and_every_direct_child_whatever_each_was) {
  TMainForm& w = Window();
  SetGroupEnabled(*w.LogGroup, false);
  for (TControl* c : std::initializer_list<TControl*>{w.LogGroup, w.Label1, w.TimestampRadio, w.GivenNameRadio,
                                                      w.GivenNameEdit, w.NoLogRadio}) {
    EXPECT_FALSE(c->Enabled()) << c->Name();
  }
  // Makes the states differ, one child on in a disabled group, so the next call is shown to set
  // each control and not to flip it.
  w.TimestampRadio->SetEnabled(true);
  SetGroupEnabled(*w.LogGroup, true);
  for (TControl* c : std::initializer_list<TControl*>{w.LogGroup, w.Label1, w.TimestampRadio, w.GivenNameRadio,
                                                      w.GivenNameEdit, w.NoLogRadio}) {
    EXPECT_TRUE(c->Enabled()) << c->Name();
  }
}

// The button is owned by `outer` but its parent is `inner`. Only the parent counts: the call
// reaches the direct child `inner` and goes no deeper, so the button keeps its own flag.
TEST_F(Acquisition, set_group_enabled_leaves_children_of_children_alone) {
  TGroupBox outer(nullptr);
  auto* inner = new TGroupBox(&outer);
  inner->SetParent(&outer);
  auto* button = new TButton(&outer);
  button->SetParent(inner);
  SetGroupEnabled(outer, false);
  EXPECT_FALSE(outer.Enabled());
  EXPECT_FALSE(inner->Enabled());
  EXPECT_TRUE(button->Enabled());
}

// ---- Log files ----

TEST_F(Acquisition, a_given_name_logs_the_header_and_every_decoded_record) {
  LogTo("given.csv");
  PressStart();
  Poll(2);
  PressStop();
  const std::string text = ContentOf("given.csv");
  ASSERT_TRUE(text.starts_with(kHeader));
  std::istringstream lines(text.substr(kHeader.size()));
  std::vector<std::string> timestamps;
  // getline splits at the line feed and leaves the carriage return at the end of the line. That
  // does no harm, as only the text before the first comma is kept.
  for (std::string line; std::getline(lines, line);) timestamps.push_back(line.substr(0, line.find(',')));
  EXPECT_EQ(timestamps, (std::vector<std::string>{"0", "10", "20", "30", "40", "50"}));
  EXPECT_TRUE(Window().Acquisition->LastLogComplete());
}

// The window's run gets its record too: the device as its list shows it, the
// ranges its radio groups chose, and how the run ended.
TEST_F(Acquisition, a_run_of_the_window_gets_a_run_record_beside_its_log) {
  Configure("rate 5000; chunk 24");
  // Creates the window after the configuration is set, so its device list describes the
  // 5000-a-second device that the record is compared with.
  TMainForm& w = Window();
  w.AD1RangeRadios->SetItemIndex(6);
  LogTo("given.csv");
  PressStart();
  // Written on a thread of its own: Start does not wait for it. The device
  // is polled meanwhile, as the window's loop does: its ring lasts 38 ms.
  for (int i = 0; i < 1000 && !fs::exists("given.run.json"); ++i) {
    Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string started = ContentOf("given.run.json");
  // The first version says the run is still open; Stop then replaces it with the finished one,
  // which must match the record in memory byte for byte.
  EXPECT_NE(started.find("\"ended\": false"), std::string::npos) << started;
  PressStop();
  const TRunRecord& record = w.Acquisition->Session().RunRecord();
  ASSERT_TRUE(record.End);
  EXPECT_EQ(ContentOf("given.run.json"), RunRecordJson(record));
  ASSERT_FALSE(w.Devices.empty());
  EXPECT_EQ(record.Device.Name, w.Devices.front().Text);
  EXPECT_EQ(record.Device.Library, "simulator");
  EXPECT_EQ(record.Device.NominalRate, std::optional<std::uint64_t>(5000));
  // AD0 keeps the window's initial item 1; only AD1 was changed.
  EXPECT_EQ(record.Ranges, (std::array<RangeCode, 2>{1, 6}));
  EXPECT_EQ(record.End->Status, std::vector<std::string>{"Stopped."});
  ASSERT_EQ(record.Files.size(), 1u);
  // One line less than the file has, because the header is no record.
  EXPECT_EQ(record.Files[0].Records, std::optional<std::uint64_t>(LineCount(ContentOf("given.csv")) - 1));
}

TEST_F(Acquisition, the_log_file_name_follows_a_split_log_to_its_last_file_and_stays_after_stop) {
  LogTo("run.csv");
  std::vector<std::string> announced;
  // The caller's callback and the control's own tracking of the name both have to see each new
  // file; the test compares the two.
  Window().Acquisition->SetLogSplit(64, std::nullopt, [&](const std::string& name) { announced.push_back(name); });
  PressStart();
  EXPECT_EQ(Window().Acquisition->LogFileName(), "run.csv");
  Poll(4);
  PressStop();
  ASSERT_GE(announced.size(), 2u) << "the program's own announcement still runs";
  EXPECT_EQ(Window().Acquisition->LogFileName(), announced.back());
  // The first file has no number and counts as 1, so with no gaps the last number equals the
  // count: three files end at run-0003.csv.
  EXPECT_EQ(announced.back(), NumberedLogFileName("run.csv", static_cast<int>(LogFiles().size())));
}

TEST_F(Acquisition, an_empty_given_name_logs_nothing) {
  LogTo("");
  EXPECT_TRUE(Window().GivenNameRadio->Checked());
  PressStart();
  // No writer exists at all, although the given-name choice is selected. Decoding must cope with a
  // null `LogThread`, which the poll after this exercises.
  EXPECT_EQ(Samples().LogThread, nullptr);
  Poll();
  PressStop();
  EXPECT_TRUE(LogFiles().empty());
  EXPECT_EQ(Lines().back(), "Acquired to 20\xB5s.");
}

// Each field is padded with zeros to a fixed width, so year 987 becomes 0987 and names sort by
// time.
TEST_F(Acquisition, the_timestamped_name_is_log_date_underscore_time_csv) {
  SYSTEMTIME time{};
  time.wYear = 2024, time.wMonth = 3, time.wDay = 5, time.wHour = 7, time.wMinute = 8, time.wSecond = 9;
  EXPECT_EQ(TimestampedLogFileName(time), "Log 20240305_070809.csv");
  time.wYear = 987, time.wMonth = 12, time.wDay = 31, time.wHour = 23, time.wMinute = 59, time.wSecond = 58;
  EXPECT_EQ(TimestampedLogFileName(time), "Log 09871231_235958.csv");
}

// The number has at least four digits and is not cut when it needs more. Only the last dot of the
// file name itself starts an extension: the dot in folder "a.b" does not, nor does the leading dot
// of ".csv".
TEST(LogFileName, a_split_log_numbers_its_next_files_before_the_extension) {
  const std::vector<std::tuple<std::string, int, std::string>> cases{
      {"run.csv", 2, "run-0002.csv"},
      {"run.csv", 12345, "run-12345.csv"},
      {"run", 3, "run-0003"},
      {"a.b/run", 2, "a.b/run-0002"},
      {"dir/x.tar.gz", 2, "dir/x.tar-0002.gz"},
      {".csv", 2, ".csv-0002"},
      {"Log 20240305_070809.csv", 4, "Log 20240305_070809-0004.csv"}};
  for (const auto& [name, number, numbered] : cases) EXPECT_EQ(NumberedLogFileName(name, number), numbered) << name;
}

// Compares just the fields that go into a timestamped log name; milliseconds are left out on
// purpose, as two times that differ only there give the same name.
bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// The second must not empty the first's log: it takes the next free number,
// as the files of a split log do.
TEST_F(Acquisition, an_existing_file_of_the_same_series_is_found_by_its_lowest_number) {
  // In the second case nothing counts: 0001 is below the first number a split uses, "-2" is padded
  // too little, "-00003" too much, and the others differ in name or extension. The plain run.csv
  // is no match either. The third case shows that the lowest number wins, 5 before 13 and 12345.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, ""},
      {{"run.csv", "run-0001.csv", "run-2.csv", "run-00003.csv", "other-0002.csv", "run-0002.txt"}, ""},
      {{"run-0013.csv", "run-0005.csv", "run-12345.csv"}, "run-0005.csv"},
      {{"run-12345.csv"}, "run-12345.csv"}};
  for (const auto& [files, existing] : cases) {
    // Empties the folder between cases, as files of an earlier case would change the answer.
    for (const auto& entry : fs::directory_iterator(FRoot)) fs::remove_all(entry.path());
    for (const std::string& file : files) std::ofstream(FRoot / file) << "x";
    EXPECT_EQ(ExistingSeriesFile("run.csv"), existing);
    // A folder given in the name must come back in the result, so that it can be opened as it is.
    EXPECT_EQ(ExistingSeriesFile(FRoot.string() + "/run.csv"), existing.empty() ? "" : FRoot.string() + "/" + existing);
  }
}

TEST_F(Acquisition, two_timestamped_starts_within_one_second_keep_both_logs) {
  ASSERT_TRUE(OperatorClick(*Window().TimestampRadio));
  SYSTEMTIME before{}, after{};
  // Retried only when the pair happens to straddle a second boundary.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Clears the logs of an attempt that crossed a second, or their names would be in the final
    // list too.
    for (const fs::path& file : LogFiles()) fs::remove(file);
    GetLocalTime(&before);
    PressStart();
    Poll(2);
    PressStop();
    // Stopped without a poll, so the second log holds the header alone and can be told from the
    // first by its content.
    PressStart();
    PressStop();
    GetLocalTime(&after);
    // The clock was read before the first Start and after the last Stop, so equal seconds mean
    // that both starts got the same name.
    if (SameSecond(before, after)) break;
  }
  ASSERT_TRUE(SameSecond(before, after));
  const std::string first = TimestampedLogFileName(before);
  // "-" sorts before ".", so the numbered file comes ahead of the plain one although it was
  // written later.
  EXPECT_EQ(LogFiles(), (std::vector<fs::path>{NumberedLogFileName(first, 2), first}));  // in name order
  EXPECT_TRUE(ContentOf(first).starts_with(kHeader));
  EXPECT_GT(ContentOf(first).size(), kHeader.size()) << "the first run's records are gone";
  EXPECT_EQ(ContentOf(NumberedLogFileName(first, 2)), kHeader);
}

TEST(LogFileName, a_timestamped_name_taken_already_gets_the_first_free_number_from_its_own_on) {
  const TTempFolder folder("tarnwick-names");
  const fs::path previous = fs::current_path();
  // The names are relative, so the search for a free one looks in the current folder. The old
  // folder is restored at the end, before the temporary one is destroyed.
  fs::current_path(folder.Path());
  SYSTEMTIME time{};
  time.wYear = 2024;
  time.wMonth = 3;
  time.wDay = 5;
  const std::string name = TimestampedLogFileName(time);
  // Number 1 stands for the plain name without a suffix.
  EXPECT_EQ(FreeTimestampedLogFileName(time, 1), name);
  std::ofstream(name) << "taken";
  EXPECT_EQ(FreeTimestampedLogFileName(time, 1), NumberedLogFileName(name, 2));
  // The search begins at the number asked for: 5 is returned although 2 to 4 are free as well.
  EXPECT_EQ(FreeTimestampedLogFileName(time, 5), NumberedLogFileName(name, 5));
  std::ofstream(NumberedLogFileName(name, 2)) << "taken";
  std::ofstream(NumberedLogFileName(name, 3)) << "taken";
  // With the plain name, 2 and 3 taken, starting from 1 or from 2 leads to 4.
  EXPECT_EQ(FreeTimestampedLogFileName(time, 1), NumberedLogFileName(name, 4));
  EXPECT_EQ(FreeTimestampedLogFileName(time, 2), NumberedLogFileName(name, 4));
  fs::current_path(previous);
}

TEST_F(Acquisition, a_log_file_in_a_missing_folder_shows_the_error_and_leaves_everything_as_it_was) {
  const std::string name = (FRoot / "missing" / "log.csv").string();
  LogTo(name);
  // Marker values that the range groups were not set to. They would be overwritten if Start stored
  // the codes before it had opened the log.
  Samples().RangeCodes[0] = 0x55;
  Samples().RangeCodes[1] = 0x66;
  PressStart();
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_EQ(FBoxes[0].text, "Cannot create file " + name + ".");
  EXPECT_EQ(FBoxes[0].caption, Application->Title());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting\x85"}));
  // The log is opened before any device call, so a bad path leaves the device alone. Only the
  // first status line has been written by then.
  EXPECT_TRUE(library.calls.empty());
  EXPECT_EQ(Samples().LogThread, nullptr);
  EXPECT_EQ(Samples().RangeCodes[0], 0x55);
  EXPECT_EQ(Samples().RangeCodes[1], 0x66);
  ExpectStates(Window(), {true, false, true, true});

  LogTo("found.csv");
  PressStart();
  Poll();
  PressStop();
  // The failed attempt accounts for the first line alone; the rest comes from a normal run in the
  // same window.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting\x85", "Starting\x85", "Started.", "Stopping\x85", "Stopped.",
                                               "Acquired to 20\xB5s."}));
  EXPECT_EQ(FBoxes.size(), 1u);
}

// Runs each test with a failure at the first and at the last call of a Start. Both come after the
// log file was opened, so both have a writer to undo.
class FailedStart : public Acquisition, public testing::WithParamInterface<const char*> {};

TEST_P(FailedStart, releases_its_log_writer_removing_the_file_it_created_and_leaks_no_thread_or_handle) {
  TMainForm& w = Window();
  // A logged run first, so that whatever the process starts only once with
  // its first thread (a sanitizer's own thread) is there before counting.
  LogTo("first.csv");
  PressStart();
  PressStop();
  LogTo("failed.csv");
  // Counted after a complete run and before the failing Start, so that the comparison below sees
  // only what the failing one leaves open. An exact match also proves that the writer thread has
  // ended, not merely been told to.
  const int handles = EntriesIn("/proc/self/fd");
  const int threads = EntriesIn("/proc/self/task");
  Configure(GetParam());
  PressStart();
  EXPECT_EQ(Samples().LogThread, nullptr);
  EXPECT_EQ(EntriesIn("/proc/self/fd"), handles);
  EXPECT_EQ(EntriesIn("/proc/self/task"), threads);
  EXPECT_FALSE(fs::exists("failed.csv"));
  // Nothing of it is left: the next Start runs as after a clean one.
  ASSERT_TRUE(OperatorEditText(*w.GivenNameEdit, "next.csv"));
  Configure("chunk 24; rate max");
  PressStart();
  Poll();
  PressStop();
  EXPECT_EQ(Lines().back(), "Acquired to 20\xB5s.");
  EXPECT_FALSE(fs::exists("failed.csv"));
  // The header and the three records of one poll.
  EXPECT_EQ(LineCount(ContentOf("next.csv")), 1 + 3);
}

// The writer emptied it, but the file was the user's before this Start: it
// stays, holding the header.
TEST_P(FailedStart, keeps_a_log_file_that_was_there_before) {
  // Binary keeps the bytes as written. Opening the log empties this file, so after the failure the
  // header is all it holds; the file itself was not created by this Start and so must not be
  // removed.
  std::ofstream("failed.csv", std::ios::binary) << "an earlier run\r\n";
  LogTo("failed.csv");
  Configure(GetParam());
  PressStart();
  EXPECT_EQ(ContentOf("failed.csv"), kHeader);
}

// Only a file created by the Start that fails: a run's log that holds only
// the header (stopped before any buffer) stays when the next Start fails.
TEST_P(FailedStart, keeps_the_log_file_an_earlier_start_created) {
  LogTo("earlier.csv");
  PressStart();
  PressStop();
  ASSERT_EQ(ContentOf("earlier.csv"), kHeader);
  // The failing Start has no log of its own, so a file name still remembered from the run before
  // would be the only thing it could wrongly remove.
  ASSERT_TRUE(OperatorClick(*Window().NoLogRadio));
  Configure(GetParam());
  PressStart();
  EXPECT_EQ(ContentOf("earlier.csv"), kHeader);
}

// A log that is not a regular file (a FIFO) is never removed.
TEST_P(FailedStart, keeps_a_fifo_it_logged_to) {
  ASSERT_EQ(mkfifo("failed.fifo", 0600), 0);
  // Opening a FIFO for writing blocks until a reader has it open, so the test holds the reading
  // end. O_NONBLOCK lets this open return although no writer is there yet.
  const int reader = open("failed.fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  LogTo("failed.fifo");
  Configure(GetParam());
  PressStart();
  EXPECT_TRUE(fs::is_fifo("failed.fifo"));
  close(reader);
}

INSTANTIATE_TEST_SUITE_P(Acquisition, FailedStart,
                         testing::Values("fail ADC_SetConfig 9", "fail ADC_BulkContinuousCallbackStart 9"));

TEST_F(Acquisition, a_log_file_that_cannot_be_written_is_reported_as_incomplete) {
  // On Linux /dev/full can be opened but each write fails for lack of space, so the failure comes
  // in the writer and not at Start.
  LogTo("/dev/full");
  PressStart();
  Poll(2);
  PressStop();
  EXPECT_EQ(Lines()[3], "Stopped.");
  // The two results are separate: the device stopped as it should, while the log lost data.
  EXPECT_TRUE(Window().Acquisition->LastStopClean());
  EXPECT_FALSE(Window().Acquisition->LastLogComplete());
  ASSERT_FALSE(FBoxes.empty());
  EXPECT_EQ(FBoxes[0].text, "Stream write error");
}

// The writer hands its failure over and goes on to its end: its box waits
// for the main thread's loop, and Stop does not wait for the box.
TEST_F(Acquisition, a_failed_writers_box_shows_on_the_main_thread_from_the_loop) {
  std::vector<bool> onMainThread;
  // Replaces the fixture's hook to note the calling thread as well. It captures locals, which is
  // fine because TearDown removes it without calling it.
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, std::uint32_t) {
    FBoxes.push_back({text, caption});
    onMainThread.push_back(IsMainThread());
    return IDOK;
  });
  LogTo("/dev/full");
  PressStart();
  // The poll gives the writer rows to fail on, and ProcessMessages lets the main thread pick up
  // the failure. The pass limit keeps a missing box from hanging the test.
  for (int pass = 0; pass < 100000 && FBoxes.empty(); ++pass) {
    Poll();
    Application->ProcessMessages();
  }
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_EQ(FBoxes[0].text, "Stream write error");
  EXPECT_EQ(FBoxes[0].caption, "EWriteError");
  EXPECT_EQ(onMainThread, std::vector<bool>{true});
  // A lost log does not end the acquisition; that stays the operator's decision.
  EXPECT_TRUE(Window().Acquisition->Acquiring());
  PressStop();
  EXPECT_EQ(Lines()[3], "Stopped.");
  EXPECT_FALSE(Window().Acquisition->LastLogComplete());
  // Stop must not show the same failure again.
  EXPECT_EQ(FBoxes.size(), 1u);
}

/// A log sink whose every text is one too many for the memory.
class TExhaustedSink final : public TLogSink {
 public:
  void Add(std::string) override { throw std::bad_alloc(); }
};

// A hole must not be followed by the records after it: the first buffer that
// cannot be processed ends the acquisition as Stop does, and not cleanly.
TEST_F(Acquisition, a_buffer_that_cannot_be_processed_ends_the_acquisition_there) {
  bool ended = false;
  // Set before Start; it is expected to run for an end that the operator did not ask for.
  Window().Acquisition->OnEnded = [&ended] { ended = true; };
  LogTo("hole.csv");
  PressStart();
  Poll();
  TExhaustedSink exhausted;
  // Swaps only the sink that rows are decoded into; the real writer still exists and finishes its
  // file at the stop. The pointer goes to a local, so it must be cleared by the end of the test,
  // which the null check below confirms.
  Samples().LogThread = &exhausted;
  // The exception still leaves the idle handler, but only after the acquisition was stopped, so
  // the checks below find a finished stop.
  EXPECT_THROW(Poll(), std::bad_alloc);
  EXPECT_TRUE(ended);
  EXPECT_EQ(Samples().LogThread, nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Starting\x85", "Started.", "Stopping\x85",
                                               "Could not process a buffer: Out of memory.", "Acquired to 20\xB5s."}));
  EXPECT_EQ(Window().Acquisition->FailureLines(),
            std::vector<std::string>{"Could not process a buffer: Out of memory."});
  EXPECT_FALSE(Window().Acquisition->LastStopClean());
  EXPECT_FALSE(Application->OnIdle);
  EXPECT_TRUE(Window().StartButton->Enabled());
  // The first buffer's three records are there and none of the second's.
  EXPECT_EQ(LineCount(ContentOf("hole.csv")), 1 + 3);
}

TEST_F(Acquisition, an_acquisition_that_the_device_ended_stops_the_window_as_stop_does) {
  WriteStream(FRoot / "stream.bin", 10);
  Configure("replay " + (FRoot / "stream.bin").string() + "; rate max; chunk 24");
  bool ended = false;
  Window().Acquisition->OnEnded = [&ended] { ended = true; };
  LogTo("replayed.csv");
  PressStart();
  // Ten records of 8 bytes are 80 bytes, handed over as 24, 24, 24 and 8. The fifth poll finds the
  // stream used up and runs the stop, with the last record at 90 µs.
  Poll(5);  // four buffers, the last one short, then the end
  EXPECT_TRUE(ended);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"Starting\x85", "Started.", "Stopping\x85", "Stopped.", "Acquired to 90\xB5s."}));
  EXPECT_FALSE(Application->OnIdle);
  EXPECT_TRUE(Window().StartButton->Enabled());
  EXPECT_FALSE(Window().StopButton->Enabled());
  EXPECT_TRUE(Window().AD0RangeRadios->Enabled());
  EXPECT_TRUE(Window().DeviceGroup->Enabled());
  EXPECT_TRUE(Window().LogGroup->Enabled());
  EXPECT_TRUE(FBoxes.empty());
  // Checks the short last buffer too: all ten records reach the log, without a gap.
  EXPECT_EQ(LoggedMicroseconds(FRoot / "replayed.csv"), EveryTenMicroseconds(10));
}

// ---- Loops that a handler opens ----

TEST_F(Acquisition, a_box_shown_during_a_run_polls_from_its_own_loop) {
  LogTo("boxed.csv");
  PressStart();
  // The box's loop runs the application's passes, as a window backend's does.
  std::vector<std::optional<std::chrono::microseconds>> asked;
  SetMessageBoxHook([&asked](const std::string&, const std::string&, std::uint32_t) {
    // Nothing else polls here, so the twelve records can only come from these four passes. Each
    // returns how long the loop may wait before the next one.
    for (int pass = 0; pass < 4; ++pass) asked.push_back(Application->NestedLoopPass());
    return IDOK;
  });
  MessageBoxA(MainWindowHandle(), "Up for a while", "Box", MB_OK);
  EXPECT_EQ(Window().Acquisition->Session().RecordsReceived(), 4u * 3) << "a buffer of three records a pass";
  EXPECT_EQ(asked, std::vector<std::optional<std::chrono::microseconds>>(4, std::chrono::microseconds::zero()))
      << "a buffer came: the loop is to pass again at once";
  // The log is complete only after Stop has let the writer finish, so the lines are counted after
  // it.
  PressStop();
  EXPECT_EQ(LineCount(ContentOf("boxed.csv")), 1 + 4 * 3);
}

// ---- Closing the window ----

TEST_F(Acquisition, closing_the_window_while_acquiring_stops_first_and_completes_the_log) {
  LogTo("closed.csv");
  PressStart();
  Poll();
  // Closing goes the same way as the Stop button, so the memo shows the usual lines. The end call
  // is counted to make sure that closing does not stop the device twice.
  OperatorClose(Window());
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"Starting\x85", "Started.", "Stopping\x85", "Stopped.", "Acquired to 20\xB5s."}));
  EXPECT_EQ(Samples().LogThread, nullptr);
  EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "ADC_BulkContinuousEnd 0 0"), 1);
  EXPECT_TRUE(Application->Terminated());
  const std::string text = ContentOf("closed.csv");
  EXPECT_EQ(LineCount(text), 1 + 3);
  EXPECT_TRUE(text.ends_with("\r\n"));
}

// The window is created by this very call and its own library calls are forgotten, so an empty
// list means that closing made none.
TEST_F(Acquisition, closing_the_stopped_window_runs_no_stop) {
  OperatorClose(Window());
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(library.calls.empty());
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
