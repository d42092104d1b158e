// --device N with devices whose signals differ: the log holds the records of
// device N, and not those of the other device.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/e2e/simulated_log.h"

namespace {

// Two devices, each with signals of its own.
const std::string kSimulation =
    "device 2 name=Bench; device 5 name=Rig; rate 20000; chunk 1600;"
    "2: signal0 dc 1.5; 2: signal1 square -2 2 50; 5: signal0 sawtooth 0 1 20; 5: signal1 noise 0.5 1 7";

class DeviceChoice : public testing::TestWithParam<int> {
 protected:
  TTempFolder FTemp{"tarnwick-device-choice"};
};

TEST_P(DeviceChoice, acquires_the_chosen_devices_signals) {
  const int chosen = GetParam();
  const int other = chosen == 2 ? 5 : 2;
  std::filesystem::create_directories(FTemp.Path() / "config");
  e2e::TProgramProcess program(
      TARNWICK_PROGRAM, {"--headless", "--seconds", "0.5", "--device", std::to_string(chosen), "--log", "choice.csv"},
      FTemp.Path(), {{"KELVUS_SIM", kSimulation}, {"XDG_CONFIG_HOME", FTemp.PathOf("config")}});
  const e2e::TExit exit = program.Wait();
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;

  const e2e::TLogCheck log = e2e::CheckSimulatedLog(FTemp.Path() / "choice.csv", kSimulation, {1, 1}, chosen);
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 1000u);  // 0.5 s at 20,000 records per second, less what the device still held
  const e2e::TLogCheck wrong = e2e::CheckSimulatedLog(FTemp.Path() / "choice.csv", kSimulation, {1, 1}, other);
  EXPECT_EQ(wrong.records, 0u) << "device " << other << "'s first record matches as well";
}

INSTANTIATE_TEST_SUITE_P(Program, DeviceChoice, testing::Values(2, 5),
                         [](const testing::TestParamInfo<int>& paramInfo) {
                           return "device_" + std::to_string(paramInfo.param);
                         });

}  // namespace
