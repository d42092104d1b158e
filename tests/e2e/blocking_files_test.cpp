// Files that would hold the program up: a FIFO where a device library
// should be, and stop signals while the program waits for one, before any
// window exists.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/program_fixture.h"

namespace e2e {
namespace {

using std::chrono::seconds;

class BlockingFiles : public Program {
 protected:
  void MakeFifo(const std::string& name) { ASSERT_EQ(mkfifo((FFolder / name).c_str(), 0644), 0); }
};

TEST_F(BlockingFiles, a_device_library_that_is_a_fifo_is_refused_at_once) {
  MakeFifo("f.so");
  auto program = Start({"--headless", "--seconds", "1", "--device-library", "./f.so"});
  const auto exit = program->Wait(seconds(20));
  ASSERT_TRUE(exit) << "the program waits for the FIFO's writer";
  EXPECT_EQ(exit->status, 1);
  EXPECT_EQ(exit->err, "tarnwick: the device library ./f.so cannot be loaded: it is not a regular file\n");
}

TEST_F(BlockingFiles, a_settings_file_that_is_a_fifo_is_named_and_left_alone) {
  fs::create_directories(FFolder / "config/Orvanne");
  MakeFifo("config/Orvanne/Tarnwick.reg");
  auto program = Start({"--headless", "--seconds", "0.2", "--no-log", "--range0", "2"});
  const auto exit = program->Wait(seconds(20));
  ASSERT_TRUE(exit) << "the program waits for the settings FIFO's writer";
  EXPECT_EQ(exit->status, 0);
  EXPECT_EQ(exit->err, "tarnwick: the settings file " + (FFolder / "config/Orvanne/Tarnwick.reg").string() +
                           " is not a regular file: the settings are neither read nor stored\n");
  EXPECT_TRUE(fs::is_fifo(FFolder / "config/Orvanne/Tarnwick.reg")) << "replaced by a settings file";
}

/// Whether the program's main thread waits in openat(): here, for a FIFO's
/// writer.
bool WaitsInOpen(pid_t pid) {
  return ContentOf("/proc/" + std::to_string(pid) + "/syscall").starts_with(std::to_string(SYS_openat) + " ");
}

class StopSignalBeforeTheWindow : public BlockingFiles, public testing::WithParamInterface<int> {};

// A library found through LD_LIBRARY_PATH is not looked at first: the
// loader waits for the FIFO's writer. A stop signal still ends the program.
TEST_P(StopSignalBeforeTheWindow, ends_a_program_that_waits_for_a_device_library) {
  fs::create_directory(FFolder / "lib");
  MakeFifo("lib/libwaits.so");
  auto program =
      Start({"--headless", "--device-library", "libwaits.so"}, "", {{"LD_LIBRARY_PATH", (FFolder / "lib").string()}});
  const auto giveUp = std::chrono::steady_clock::now() + seconds(20);
  while (!WaitsInOpen(program->Pid()) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(WaitsInOpen(program->Pid())) << program->Err();
  program->Signal(GetParam());
  const auto exit = program->Wait(seconds(20));
  ASSERT_TRUE(exit) << "the signal did not end the program";
  EXPECT_EQ(exit->status, -1) << "ended by the signal itself";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalBeforeTheWindow, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& test) { return std::string(sigabbrev_np(test.param)); });

}  // namespace
}  // namespace e2e
