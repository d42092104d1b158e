// The real program on a slow device: at 1,000 records a second a buffer of
// the simulator's 2,048 records would take 2 s to fill, so the device hands
// over what it has every 100 ms, and a short run logs what it acquired.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/e2e/simulated_log.h"

namespace {

using namespace e2e;

constexpr std::uint32_t kRate = 1000;
/// The device hands over its records at least this often.
constexpr std::chrono::milliseconds kFlush{100};
/// How late the program may take a buffer: its polls, a loaded machine.
constexpr std::chrono::milliseconds kPollSlack{100};

class SlowDevice : public Program, public testing::WithParamInterface<const char*> {};

TEST_P(SlowDevice, a_short_run_logs_every_record_it_acquired_but_the_last_100_ms) {
  const std::string seconds = GetParam();
  const auto started = std::chrono::steady_clock::now();
  const TExit exit = Run({"--headless", "--seconds", seconds, "--log", "slow.csv"}, "rate " + std::to_string(kRate));
  const auto ran = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  const TLogCheck log = CheckSimulatedLog(FFolder / "slow.csv", "rate " + std::to_string(kRate), {1, 1});
  EXPECT_EQ(log.problem, "");
  // The device ran at least the run's seconds and at most as long as the
  // program: the last record logged lies within the flush time and the
  // polls' slack of the end.
  const double run = std::stod(seconds);
  const std::chrono::duration<double> least = std::chrono::duration<double>(run) - kFlush - kPollSlack;
  EXPECT_GE(log.records, static_cast<std::uint64_t>(least.count() * kRate)) << exit.out;
  EXPECT_LE(log.records, static_cast<std::uint64_t>(std::chrono::duration<double>(ran).count() * kRate));
  EXPECT_NE(exit.out.find("Acquired to " + Microseconds(log.lastTimestamp)), std::string::npos) << exit.out;
}

INSTANTIATE_TEST_SUITE_P(Program, SlowDevice, testing::Values("2", "0.5"), [](const auto& seconds) {
  return std::string(seconds.param) == "2" ? "two_seconds" : "half_a_second";
});

}  // namespace
