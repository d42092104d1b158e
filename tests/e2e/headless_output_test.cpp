// What a headless run prints, whole: standard output, standard error, the
// exit status and the files it leaves, for the runs whose every byte is
// known in advance (failures, refusals, the device list, a stored range).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::Program;
using e2e::With;

// One command line with its simulated device and the complete result expected. The name becomes
// part of the test's name, so it must be unique and a valid identifier.
struct TOutputCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* simulation;
  int status;
  std::string out;
  std::string err;
};

// gtest finds this by argument type and shows the case's name in its messages. It has to stay in
// the namespace of TOutputCase.
void PrintTo(const TOutputCase& c, std::ostream* os) { *os << c.name; }

class HeadlessOutput : public Program, public testing::WithParamInterface<TOutputCase> {};

// Ends the message of each refused command line (status 2) below; the failures with status 1 or 3
// come without it.
const std::string kUsage = "\nTry 'tarnwick --help' for more information.\n";
// The literals are split after \xB1 because a hex escape takes in all hex digits that follow:
// "\xB110V" would be read as one oversized character.
const std::string kRangeChoices =
    "use 0-7 or one of 0-10V, \xC2\xB1"
    "10V, 0-5V, \xC2\xB1"
    "5V, 0-2V, \xC2\xB1"
    "2V, 0-1V, \xC2\xB1"
    "1V";
// Expected before the error in the runs that fail at the start, and absent with --quiet. The three
// bytes are the ellipsis in UTF-8.
const std::string kStarting = "Starting\xE2\x80\xA6\n";

TEST_P(HeadlessOutput, prints_exactly_what_it_always_printed_and_leaves_no_log) {
  const TOutputCase& c = GetParam();
  const e2e::TExit exit = Run(c.arguments, c.simulation);
  EXPECT_EQ(exit.status, c.status);
  EXPECT_EQ(exit.out, c.out);
  EXPECT_EQ(exit.err, c.err);
  // Nothing but the settings folder (and what the fixture caught): a failed
  // Start removes the log it made.
  std::vector<fs::path> left;
  // Names with a leading dot are skipped, which covers the files the fixture catches the output
  // in.
  for (const auto& entry : fs::directory_iterator(FFolder)) {
    if (!entry.path().filename().string().starts_with(".")) left.push_back(entry.path().filename());
  }
  // The settings folder must be there in every case, even after a refused command line. With one
  // name expected, the unspecified order of the directory listing does not matter.
  EXPECT_EQ(left, std::vector<fs::path>{"config"});
}

// The time limit ends a run by itself if the simulated failure does not stop it first.
const std::vector<std::string> kTimed{"--headless", "--seconds", "0.2"};

// Status 0 is a device list, 1 a failed start, 2 a refused command line and 3 a failure after the
// start. device_before_range gets both options wrong and expects the device error, which fixes the
// order of the checks. list_devices_checks_no_range adds device 5 before 2 but expects them sorted
// by index, with the name's byte B5 printed as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Program, HeadlessOutput,
    testing::Values(
        TOutputCase{"set_config_fails", kTimed, "fail ADC_SetConfig 9", 1, kStarting + "Error 9 from ADC_SetConfig.\n",
                    ""},
        TOutputCase{"start_fails_with_a_log", With(kTimed, {"--log", "x.csv"}),
                    "fail ADC_BulkContinuousCallbackStart 7", 1,
                    kStarting + "Error 7 from ADC_BulkContinuousCallbackStart.\n", ""},
        TOutputCase{"no_device", kTimed, "nodevice", 1, kStarting + "Error 1 from ADC_SetConfig.\n", ""},
        TOutputCase{"log_folder_missing", With(kTimed, {"--log", "missing/x.csv"}), "", 1, kStarting,
                    "tarnwick: Cannot create file missing/x.csv.\nNo such file or directory: missing/x.csv\n"},
        TOutputCase{"quiet_end_fails", With(kTimed, {"--quiet"}), "fail ADC_BulkContinuousEnd 8", 3, "",
                    "tarnwick: Error 8 from ADC_BulkContinuousEnd.\n"},
        TOutputCase{"quiet_io_status", With(kTimed, {"--quiet"}), "iostatus 4", 3, "",
                    "tarnwick: I/O error 4 occurred.\n"},
        TOutputCase{"quiet_log_not_written", With(kTimed, {"--quiet", "--log", "/dev/full"}), "", 3, "",
                    "EWriteError: Stream write error\nNo space left on device: /dev/full\n"},
        TOutputCase{"unknown_option", {"--headless", "--fast"}, "", 2, "", "tarnwick: unknown option --fast" + kUsage},
        TOutputCase{"range_unknown",
                    {"--headless", "--range1=+-3V"},
                    "",
                    2,
                    "",
                    "tarnwick: '+-3V' is no range of A/D 1: " + kRangeChoices + kUsage},
        TOutputCase{"device_before_range",
                    {"--headless", "--device", "3", "--range0", "9"},
                    "device 2",
                    2,
                    "",
                    "tarnwick: no device with index 3 is listed (see --list-devices)" + kUsage},
        TOutputCase{"range_of_a_listed_device",
                    {"--headless", "--device", "2", "--range0", "9"},
                    "device 2",
                    2,
                    "",
                    "tarnwick: '9' is no range of A/D 0: " + kRangeChoices + kUsage},
        TOutputCase{"list_devices_checks_no_range",
                    {"--list-devices", "--range0", "bogus"},
                    "device 5; device 2 name=Bench \xB5",
                    0,
                    "[2] Bench \xC2\xB5(8180)\n[5] Simulated DAQ(8180)\n",
                    ""},
        TOutputCase{"list_no_devices", {"--list-devices"}, "nodevice", 0, "", ""}),
    [](const testing::TestParamInfo<TOutputCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
