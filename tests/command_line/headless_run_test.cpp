// The headless driver: its start request from the options, the stored ranges
// and the device list; a run with no application and no form.

#include "ui/headless_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/block_processor.h"
#include "platform/framework/application.h"
#include "tests/support/temp_folder.h"
#include "ui/main_form.h"
#include "ui/stop_signals.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own configuration folder and a simulated list of devices 2 and 5, so stored
// ranges neither come from nor reach the user's own settings.
class HeadlessRun : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
    setenv("KELVUS_SIM", "device 2; device 5", 1);
  }
  void TearDown() override {
    unsetenv("KELVUS_SIM");
    unsetenv("XDG_CONFIG_HOME");
  }

  fs::path KeyFile() const { return FConfig / "Orvanne" / "Tarnwick.reg"; }
  void WriteKeyFile(const std::string& text) const {
    // The temporary configuration folder starts without subfolders, and opening a stream does not
    // create them.
    fs::create_directories(KeyFile().parent_path());
    std::ofstream(KeyFile(), std::ios::binary) << text;
  }

  // On a usage error std::get throws after the failed expectation, so the test ends there instead
  // of running with default options.
  static TCommandLine Line(const std::vector<std::string>& arguments) {
    auto parsed = ParseCommandLine(arguments);
    EXPECT_TRUE(std::holds_alternative<TCommandLine>(parsed));
    return std::get<TCommandLine>(parsed);
  }

  TTempFolder FTemp{"tarnwick-headless"};
  // Initialised from FTemp, so it must stay declared after it.
  const fs::path FConfig = FTemp.Path() / "config";
};

const std::string kStored = "REGEDIT4\n\"AD0Range\"=dword:00000005\n\"AD1Range\"=dword:00000004\n";

TEST_F(HeadlessRun, requests_the_options_over_the_stored_ranges_and_the_first_device_listed) {
  WriteKeyFile(kStored);
  const TCommandLine line = Line({"--headless", "--range1", "+-5V", "--log", "run.csv", "--split-size", "1M"});
  THeadlessRun run(line);
  ASSERT_EQ(run.Prepare(), std::nullopt);
  // No --device is given, so the first device listed is taken.
  EXPECT_EQ(run.Request().DeviceIndex, 2);
  // Channel 0 keeps the stored 5. For channel 1, +-5V is item 3 in the captions and replaces the
  // stored 4.
  EXPECT_EQ(run.Request().Ranges, (std::array<RangeCode, 2>{5, 3}));
  EXPECT_EQ(run.Request().Log, TLogKind::GivenName);
  EXPECT_EQ(run.Request().LogFileName, "run.csv");
  EXPECT_EQ(run.Request().SplitSize, line.SplitSize);
  // The range named is stored beside the other channel's as restored.
  EXPECT_EQ(ContentOf(KeyFile()), "REGEDIT4\n\"AD0Range\"=dword:00000005\n\"AD1Range\"=dword:00000003\n");
}

TEST_F(HeadlessRun, without_range_options_sends_the_stored_ranges_and_stores_nothing) {
  // 9 lies past the last item, 7, and is brought down to it; ffffffff is -1 as a signed number,
  // which selects no item.
  WriteKeyFile("REGEDIT4\n\"AD0Range\"=dword:00000009\n\"AD1Range\"=dword:ffffffff\n");
  const std::string stored = ContentOf(KeyFile());
  const TCommandLine line = Line({"--headless", "--device", "5"});
  THeadlessRun run(line);
  ASSERT_EQ(run.Prepare(), std::nullopt);
  EXPECT_EQ(run.Request().DeviceIndex, 5);
  // Bounded as the window's groups bound them; no item is sent as code 255.
  EXPECT_EQ(run.Request().Ranges, (std::array<RangeCode, 2>{7, 255}));
  EXPECT_EQ(run.Request().Log, TLogKind::None);
  // The bounded values go into the request only; the file keeps its 9 and ffffffff because no
  // range option was given.
  EXPECT_EQ(ContentOf(KeyFile()), stored);
}

TEST_F(HeadlessRun, without_stored_ranges_requests_item_one_on_both_channels) {
  const TCommandLine line = Line({"--headless"});
  THeadlessRun run(line);
  ASSERT_EQ(run.Prepare(), std::nullopt);
  EXPECT_EQ(run.Request().Ranges, (std::array<RangeCode, 2>{1, 1}));
  // Falling back to the defaults must not create a key file.
  EXPECT_FALSE(fs::exists(KeyFile()));
}

struct TRefusal {
  const char* name;
  std::vector<std::string> arguments;
  std::string error;
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.name; }

// Takes over the fixture's folder and devices and adds the parameter to them.
class HeadlessRefusal : public HeadlessRun, public testing::WithParamInterface<TRefusal> {};

TEST_P(HeadlessRefusal, names_the_first_option_that_names_nothing_listed_and_stores_nothing) {
  WriteKeyFile(kStored);
  const TCommandLine line = Line(GetParam().arguments);
  THeadlessRun run(line);
  // Prepare returns an empty optional on success, which never equals a message, so an accepted
  // command line fails here.
  EXPECT_EQ(run.Prepare(), GetParam().error);
  EXPECT_EQ(ContentOf(KeyFile()), kStored);
}

// In device_first the range 9 is wrong too and comes earlier on the line, yet the device is
// reported, so devices are checked before ranges. In second_range the valid 3 for channel 0 must
// not be stored either. The literals are split after \xB1 because a hex escape would otherwise
// swallow the digits that follow it.
INSTANTIATE_TEST_SUITE_P(CommandLine, HeadlessRefusal,
                         testing::Values(TRefusal{"device_first",
                                                  {"--headless", "--range0", "9", "--device", "7"},
                                                  "no device with index 7 is listed (see --list-devices)"},
                                         TRefusal{"second_range",
                                                  {"--headless", "--range0", "3", "--range1", "+-3V"},
                                                  "'+-3V' is no range of A/D 1: use 0-7 or one of 0-10V, \xC2\xB1"
                                                  "10V, 0-5V, \xC2\xB1"
                                                  "5V, 0-2V, \xC2\xB1"
                                                  "2V, 0-1V, \xC2\xB1"
                                                  "1V"}),
                         [](const testing::TestParamInfo<TRefusal>& paramInfo) { return paramInfo.param.name; });

// Only the window's path creates the application and its form.
TEST_F(HeadlessRun, acquires_and_stops_with_no_application_and_no_form) {
  const std::string log = FTemp.PathOf("run.csv");
  // The 0.2 seconds end the run by themselves; no signal has to be sent to stopSignals.
  const TCommandLine line = Line({"--headless", "--seconds", "0.2", "--quiet", "--log", log});
  THeadlessRun run(line);
  ASSERT_EQ(run.Prepare(), std::nullopt);
  TStopSignals stopSignals;
  EXPECT_EQ(run.Run(stopSignals), kExitStopped);
  // These pointers would be set if the run had gone through the window's path.
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_TRUE(run.Session().LastStopClean());
  EXPECT_GT(run.Session().RecordsReceived(), 0u);
  // Only the first 80 characters are printed on failure, as the log may hold many records.
  EXPECT_TRUE(ContentOf(log).starts_with(CsvHeader)) << ContentOf(log).substr(0, 80);
}

TEST(DeviceListText, is_one_utf8_line_per_device_listed) {
  std::vector<TDeviceEntry> devices(2);
  // The device text is Windows-1252, so B5 must come out as C2 B5 in the UTF-8 list.
  devices[0].Text = "[2] Bench \xB5(8180)";
  devices[1].Text = "[5] Simulated DAQ(8180)";
  EXPECT_EQ(DeviceListText(devices), "[2] Bench \xC2\xB5(8180)\n[5] Simulated DAQ(8180)\n");
  // No devices give an empty text, without even a line break.
  EXPECT_EQ(DeviceListText({}), "");
}

}  // namespace
