// The real program's Start failing after it created the log file: the file
// it created, holding nothing but the header, is taken away again; a file
// that was there before, and standard output, stay.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"

namespace {

using namespace e2e;

const std::vector<std::string> kRun{"--headless", "--seconds", "0.2"};
const std::string kDemo = "driver demo:analog_channels=2:logic_channels=0";

struct TFailure {
  const char* name;
  std::vector<std::string> library;  // the options that choose it
  std::string simulation;            // KELVUS_SIM
  std::map<std::string, std::string> environment;
};

void PrintTo(const TFailure& c, std::ostream* os) { *os << c.name; }

class FailedStart : public Program, public testing::WithParamInterface<TFailure> {
 protected:
  TExit RunFailing(const std::vector<std::string>& log) {
    return Start(With(With(GetParam().library, kRun), log), GetParam().simulation, GetParam().environment)->Wait();
  }
  /// The files the run left in its folder, but its own output and settings.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FFolder)) {
      const std::string name = entry.path().filename().string();
      if (name != ".stdout" && name != ".stderr" && name != "config") names.push_back(name);
    }
    return names;
  }
};

TEST_P(FailedStart, removes_the_log_file_it_created) {
  const TExit exit = RunFailing({"--log", "run.csv"});
  EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
  EXPECT_NE(exit.out.find("Error "), std::string::npos) << exit.out;
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{}) << exit.out;
}

TEST_P(FailedStart, removes_the_timestamped_log_file_it_created) {
  const TExit exit = RunFailing({"--log-timestamped"});
  EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{}) << exit.out;
}

// The writer emptied it, but it was the user's file before: its name,
// permissions and links stay, holding the header.
TEST_P(FailedStart, keeps_a_log_file_that_was_there_before) {
  std::ofstream(FFolder / "run.csv", std::ios::binary) << "an earlier run\r\n";
  const TExit exit = RunFailing({"--log", "run.csv"});
  EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
  EXPECT_EQ(ContentOf((FFolder / "run.csv").string()), kHeader);
}

TEST_P(FailedStart, leaves_a_log_on_standard_output_as_written) {
  const TExit exit = RunFailing({"--log", "-"});
  EXPECT_EQ(exit.status, 1) << exit.err;
  EXPECT_EQ(exit.out, kHeader);
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Program, FailedStart,
                         testing::Values(TFailure{"set_config_fails", {}, "fail ADC_SetConfig 9", {}},
                                         TFailure{"start_fails", {}, "fail ADC_BulkContinuousCallbackStart 9", {}},
                                         TFailure{"no_device", {}, "nodevice", {}},
                                         // The demo device lacks channel A7, so none is listed.
                                         TFailure{"sigrok_no_device",
                                                  {"--device-library", "sigrok"},
                                                  "",
                                                  {{"KELVUS_SIGROK", kDemo + "; channels A0 A7"}}},
                                         // libsigrok refuses the pattern when the device is set up.
                                         TFailure{"sigrok_setting_refused",
                                                  {"--device-library", "sigrok"},
                                                  "",
                                                  {{"KELVUS_SIGROK", kDemo + "; A0: pattern=nosuch"}}}),
                         [](const testing::TestParamInfo<TFailure>& failure) { return failure.param.name; });

}  // namespace
