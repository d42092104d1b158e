// The real program, headless, when the device library ends the acquisition
// by itself: the run ends at once, as if Stop had been pressed, with every
// record the device delivered in the log.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "simulator/configuration.h"
#include "simulator/record_generator.h"
#include "tests/e2e/program_fixture.h"
#include "tests/e2e/simulated_log.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;

const std::vector<std::string> kRanges{"--range0", "1", "--range1", "1"};

/// Records 0 .. records - 1 of the default simulation under range code 1, as
/// a stream file to replay.
void WriteDefaultStream(const fs::path& path, std::size_t records) {
  const auto parsed = simulator::ParseConfiguration("", simulator::ReadWholeFile);
  const simulator::RecordGenerator generator(std::get<simulator::Configuration>(parsed).SettingsOf(0), {1, 1});
  std::vector<std::uint8_t> bytes(records * simulator::kRecordBytes);
  generator.Fill(0, records, bytes.data());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class AcquisitionEnd : public Program {
 protected:
  /// The run, given no time of its own: only the device can end it.
  std::optional<TExit> RunUntilTheDeviceEnds(const std::string& simulation) {
    return Start(With({"--headless", "--log", "run.csv"}, kRanges), simulation)->Wait(120s);
  }
};

TEST_F(AcquisitionEnd, a_replay_used_up_is_a_whole_run_every_record_logged_and_status_0) {
  constexpr std::size_t kRecords = 50'000;  // half a second at the default rate
  WriteDefaultStream(FFolder / "stream.bin", kRecords);
  const std::optional<TExit> exit = RunUntilTheDeviceEnds("replay " + (FFolder / "stream.bin").string());
  ASSERT_TRUE(exit) << "still running after the replay was used up";
  EXPECT_EQ(exit->status, 0) << exit->err;
  const TLogCheck log = CheckSimulatedLog(FFolder / "run.csv", "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_EQ(log.records, kRecords);
  EXPECT_EQ(exit->out, kCleanRun + Microseconds(log.lastTimestamp));
  EXPECT_EQ(exit->err, "");
}

TEST_F(AcquisitionEnd, an_overrun_ends_the_run_at_once_with_the_io_error_and_status_3) {
  // A record per buffer: the ring of 64 lasts 0.64 ms, less than the
  // program's shortest wait for a buffer.
  const std::optional<TExit> exit = RunUntilTheDeviceEnds("chunk 8");
  ASSERT_TRUE(exit) << "still running after the overrun";
  EXPECT_EQ(exit->status, 3) << exit->err;
  const TLogCheck log = CheckSimulatedLog(FFolder / "run.csv", "chunk 8", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 0u);
  EXPECT_EQ(exit->out, "Starting\xE2\x80\xA6\nStarted.\nStopping\xE2\x80\xA6\nI/O error 7 occurred.\nAcquired to " +
                           Microseconds(log.lastTimestamp));
  EXPECT_EQ(exit->err, "");
}

}  // namespace
