// The exported functions of libkelvus.so, configured through KELVUS_SIM and
// paced by the real monotonic clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/kelvus.h"
#include "simulator/byte_stream.h"
#include "simulator/configuration.h"
#include "simulator/status.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class KelvusLibrary : public testing::Test {
 protected:
  // A new value always makes the library read KELVUS_SIM afresh, so no
  // acquisition or configuration is left over from an earlier test.
  static void Configure(const std::string& text) {
    setenv("KELVUS_SIM", "# between tests", 1);
    GetDevices();
    setenv("KELVUS_SIM", text.c_str(), 1);
  }
  void TearDown() override { unsetenv("KELVUS_SIM"); }

  static std::uint32_t Start(std::int32_t index = 0) {
    return ADC_BulkContinuousCallbackStart(index, 0x100000, 64, 0, nullptr);
  }
  static std::uint32_t End(std::int32_t index = 0) {
    std::uint32_t io = 0;
    const std::uint32_t status = ADC_BulkContinuousEnd(index, &io);
    EXPECT_EQ(status, 0u);
    return io;
  }
  // The status of each of the seven calls that name a device, in the order
  // a program makes them.
  static std::vector<std::uint32_t> DeviceCallStatuses(std::int32_t index) {
    std::uint32_t product = 0, size = 2, io = 0, count = 0;
    std::int32_t length = 256;
    char name[256];
    const std::uint8_t codes[2] = {0, 0};
    const std::uint8_t* data = nullptr;
    return {QueryDeviceInfo(index, &product, &length, name, nullptr, nullptr),
            KELVUS_CloseDevice(index),
            ADC_SetConfig(index, codes, &size),
            KELVUS_ClearFIFO(index, 0),
            Start(index),
            ADC_GetBuf(index, &data, &count, 0, 0, 0),
            ADC_BulkContinuousEnd(index, &io)};
  }
  // The next buffer's bytes; empty when none is ready, or when the
  // acquisition has ended (then `status`, if given, says so).
  static std::vector<std::uint8_t> Fetch(std::int32_t index = 0, std::uint32_t* status = nullptr) {
    const std::uint8_t* data = nullptr;
    std::uint32_t count = 0;
    const std::uint32_t got = ADC_GetBuf(index, &data, &count, 0, 0, 0);
    if (status != nullptr) *status = got;
    EXPECT_TRUE(got == 0 || (got == simulator::kAcquisitionEnded && data == nullptr)) << "status " << got;
    return data ? std::vector<std::uint8_t>(data, data + count) : std::vector<std::uint8_t>{};
  }
};

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes) {
    char name[] = "/tmp/kelvus_replay_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    FPath = name;
    std::ofstream(FPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ~TempFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Captures what is written to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() : FFile(std::tmpfile()), FSaved(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(FFile), 2);
  }
  ~StderrCapture() {
    Restore();
    std::fclose(FFile);
  }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(FFile);
    for (int c; (c = std::fgetc(FFile)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void Restore() {
    if (FSaved < 0) return;
    std::fflush(stderr);
    dup2(FSaved, 2);
    close(FSaved);
    FSaved = -1;
  }
  std::FILE* FFile;
  int FSaved;
};

class KelvusLibraryReplay : public KelvusLibrary, public testing::WithParamInterface<std::string> {};

TEST_P(KelvusLibraryReplay, hands_back_the_file_byte_for_byte) {
  std::vector<std::uint8_t> bytes(40005);  // records split at every chunk size, a short tail
  std::mt19937 random(5);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const TempFile file(bytes);
  Configure("replay " + file.Path() + "\n" + GetParam());
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> received;
  const auto deadline = Clock::now() + 10s;
  while (received.size() < bytes.size() && Clock::now() < deadline) {
    const auto buffer = Fetch();
    received.insert(received.end(), buffer.begin(), buffer.end());
  }
  std::uint32_t status = 0;
  EXPECT_TRUE(Fetch(0, &status).empty());  // once, then no more
  EXPECT_EQ(status, simulator::kAcquisitionEnded);
  EXPECT_EQ(End(), 0u);
  EXPECT_TRUE(received == bytes);
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, KelvusLibraryReplay,
                         testing::Values("rate max; chunk 1", "rate max; chunk 7", "rate max; chunk 8",
                                         "rate max; chunk 1021", "rate max; chunk 16384", "rate max; chunk 1048576",
                                         "rate 1000000; chunk 1021"));

TEST_F(KelvusLibrary, record_rate_and_time_field_follow_the_clock) {
  Configure("rate 100000; chunk 8000");  // a buffer of 1,000 records every 10 ms; the ring holds 640 ms
  // The library reads the clock of the acquisition's start within the call.
  const auto before = Clock::now();
  ASSERT_EQ(Start(), 0u);
  const auto started = Clock::now();
  const auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  std::uint64_t records = 0;
  std::uint32_t lastTime = 0;
  double earliest = 1;  // how long after its last record was due a buffer came, at the least
  auto drain = [&] {
    for (auto buffer = Fetch(); !buffer.empty(); buffer = Fetch()) {
      records += buffer.size() / 8;
      lastTime = U32(&buffer[buffer.size() - 4]);
      earliest = std::min(earliest, since(before) - (lastTime / 32e6 + 10e-6));
    }
  };
  while (Clock::now() - started < 2s) {
    drain();
    std::this_thread::sleep_for(1ms);
  }
  // Every buffer whose records were all due by now, less one, unless the
  // machine held the library's thread off for a while (its stream then
  // pauses): allow for some 500 ms of that.
  const double due = since(started) * 100000 - 1000;
  drain();
  EXPECT_EQ(End(), 0u) << "overrun: the test polled too slowly";
  EXPECT_GE(records, due * 3 / 4);
  EXPECT_GE(earliest, 0) << "a buffer came before its records were due";
  EXPECT_EQ(lastTime, (records - 1) * 320);  // 32 ticks per microsecond, 10 µs per record
}

TEST_F(KelvusLibrary, time_field_advances_320_ticks_per_record_and_wraps) {
  Configure("rate max; chunk 8192; start 0xFFFF0000");
  ASSERT_EQ(Start(), 0u);
  std::uint32_t expected = 0xFFFF0000u;
  bool wrapped = false;
  for (int n = 0; n < 3; ++n) {
    const auto buffer = Fetch();
    ASSERT_EQ(buffer.size(), 8192u);
    for (std::size_t i = 0; i < buffer.size(); i += 8, expected += 320) {
      ASSERT_EQ(U32(&buffer[i + 4]), expected) << "record " << (n * 8192 + i) / 8;
      wrapped = wrapped || expected < 320;
    }
  }
  EXPECT_TRUE(wrapped);
  End();
}

TEST_F(KelvusLibrary, counts_follow_the_configured_range) {
  Configure("signal0 dc 2.5; signal1 dc 2.5; rate max; chunk 8");
  const std::uint8_t codes[2] = {2, 4};  // "0-5V", "0-2V"
  std::uint32_t size = 2;
  ASSERT_EQ(ADC_SetConfig(0, codes, &size), 0u);
  ASSERT_EQ(KELVUS_ClearFIFO(0, 0), 0u);
  ASSERT_EQ(Start(), 0u);
  const auto record = Fetch();
  ASSERT_EQ(record.size(), 8u);
  EXPECT_EQ(U16(&record[0]), 0x8000);
  EXPECT_EQ(U16(&record[2]), 0xFFFF);
  End();
}

TEST_F(KelvusLibrary, reports_an_overrun_when_buffers_are_not_fetched) {
  Configure("rate 100000; chunk 8");  // the ring of 64 buffers holds 0.64 ms
  ASSERT_EQ(Start(), 0u);
  std::this_thread::sleep_for(200ms);  // 20,000 buffers due
  // What the ring held (64, or a few more if the machine kept the library's
  // thread from making them before the test looked), then nothing more.
  int buffers = 0;
  const auto deadline = Clock::now() + 10s;
  while (buffers < 64 && Clock::now() < deadline) {
    if (Fetch().empty()) {
      std::this_thread::sleep_for(1ms);
    } else {
      ++buffers;
    }
  }
  while (!Fetch().empty()) ++buffers;
  EXPECT_GE(buffers, 64);
  EXPECT_LT(buffers, 1000);
  std::this_thread::sleep_for(20ms);
  std::uint32_t status = 0;
  EXPECT_TRUE(Fetch(0, &status).empty()) << "the device did not stop";
  EXPECT_EQ(status, simulator::kAcquisitionEnded);
  EXPECT_EQ(End(), simulator::kOverrun);
}

TEST_F(KelvusLibrary, fail_and_iostatus_statements_take_effect) {
  Configure("fail ADC_BulkContinuousCallbackStart 1234");
  EXPECT_EQ(Start(), 1234u);
  Configure("fail KELVUS_ClearFIFO 77; iostatus 99");
  EXPECT_EQ(KELVUS_ClearFIFO(0, 0), 77u);
  ASSERT_EQ(Start(), 0u);
  EXPECT_EQ(End(), 99u);
  Configure("fail GetDevices 0x80000000");
  EXPECT_EQ(GetDevices(), 0x80000000u);
}

TEST_F(KelvusLibrary, an_index_without_a_device_fails_every_call) {
  Configure("device 4");
  for (std::int32_t index : {-1, 0, 5, 32}) {
    SCOPED_TRACE(index);
    for (const std::uint32_t status : DeviceCallStatuses(index)) EXPECT_NE(status, 0u);
  }
  EXPECT_EQ(GetDevices(), 1u << 4);
}

TEST_F(KelvusLibrary, reads_kelvus_sim_again_when_its_value_changes) {
  Configure("device 4");
  EXPECT_EQ(GetDevices(), 1u << 4);
  setenv("KELVUS_SIM", "device 9; device 1", 1);
  EXPECT_EQ(GetDevices(), (1u << 9) | (1u << 1));
  unsetenv("KELVUS_SIM");
  EXPECT_EQ(GetDevices(), 1u);
  std::uint32_t product = 0;
  char name[256];
  std::int32_t length = 256;
  ASSERT_EQ(QueryDeviceInfo(0, &product, &length, name, nullptr, nullptr), 0u);
  EXPECT_EQ(product, 0x8180u);
  EXPECT_EQ(std::string(name, length), "Simulated DAQ");
}

TEST_F(KelvusLibrary, reads_statements_from_the_file_after_an_at_sign) {
  const std::string text = "# bench set-up\ndevice 6 product=8181\ndevice 7 name=From file\n";
  const TempFile file(std::vector<std::uint8_t>(text.begin(), text.end()));
  Configure("@" + file.Path());
  EXPECT_EQ(GetDevices(), (1u << 6) | (1u << 7));
  std::uint32_t product = 0;
  char name[256];
  std::int32_t length = 256;
  ASSERT_EQ(QueryDeviceInfo(7, &product, &length, name, nullptr, nullptr), 0u);
  EXPECT_EQ(std::string(name, length), "From file");
}

TEST_F(KelvusLibrary, a_malformed_configuration_fails_every_call_and_is_reported_once) {
  StderrCapture captured;
  Configure("device 2; rate fast; chunk 8");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(GetDevices(), 0u);
    EXPECT_EQ(DeviceCallStatuses(2), std::vector<std::uint32_t>(7, simulator::kBadConfiguration));
  }
  const std::string text = captured.Text();
  EXPECT_NE(text.find("\"rate fast\""), std::string::npos) << text;
  EXPECT_EQ(text.find("KELVUS_SIM"), text.rfind("KELVUS_SIM")) << "reported more than once: " << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Files that cannot be read: the documented report and status, never an
// exception out of a C function.
TEST_F(KelvusLibrary, a_folder_as_the_configuration_file_is_reported_and_fails_every_call) {
  const TTempFolder folder("kelvus-folder");
  const std::string path = folder.Path().string();
  StderrCapture captured;
  Configure("rate 1000\n@" + path);
  EXPECT_EQ(GetDevices(), 0u);
  EXPECT_EQ(Start(), simulator::kBadConfiguration);
  EXPECT_EQ(captured.Text(), "libkelvus (simulator): KELVUS_SIM: \"@" + path + "\": cannot read the file " + path +
                                 ": Is a directory; every call fails\n");
}

TEST_F(KelvusLibrary, a_replay_file_that_cannot_be_read_fails_the_start) {
  const TTempFolder folder("kelvus-folder");
  const std::string folderPath = folder.Path().string(), missing = folder.PathOf("missing.bin");
  const std::vector<std::pair<std::string, std::string>> cases = {{folderPath, "Is a directory"},
                                                                  {missing, "No such file or directory"}};
  for (const auto& [path, cause] : cases) {
    SCOPED_TRACE(path);
    StderrCapture captured;
    Configure("replay " + path);
    EXPECT_EQ(Start(), simulator::kReplayUnreadable);
    const std::uint8_t* data = nullptr;
    std::uint32_t count = 0;
    EXPECT_EQ(ADC_GetBuf(0, &data, &count, 0, 0, 0), simulator::kNotRunning);
    // The status has no room for why: standard error tells it, and the file.
    EXPECT_EQ(captured.Text(), "libkelvus (simulator): replay: Cannot open file " + path + ": " + cause + "\n");
  }
}

// ---- The library's own thread ----

// The stream that KELVUS_SIM `text` makes for device 0 under `codes`.
std::vector<std::uint8_t> RecordFunctionStream(const std::string& text, std::array<std::uint8_t, 2> codes,
                                               std::size_t size) {
  auto parsed = simulator::ParseConfiguration(text, simulator::ReadWholeFile);
  const simulator::RecordGenerator generator(std::get<simulator::Configuration>(parsed).SettingsOf(0), codes);
  std::vector<std::uint8_t> bytes(size);
  simulator::ByteStream(generator).Copy(0, bytes);
  return bytes;
}

std::string FirstDifference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected) {
  if (got.size() != expected.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
  const auto at = std::mismatch(got.begin(), got.end(), expected.begin());
  return at.first == got.end() ? "" : "byte " + std::to_string(at.first - got.begin());
}

class KelvusLibraryShapes : public KelvusLibrary, public testing::WithParamInterface<std::string> {};

TEST_P(KelvusLibraryShapes, buffers_made_on_the_library_thread_are_the_record_functions_bytes) {
  const std::string text = "rate 3000001; rate max; chunk 1021; " + GetParam();
  Configure(text);
  const std::uint8_t codes[2] = {1, 6};  // "±10V", "0-1V"
  std::uint32_t size = 2;
  ASSERT_EQ(ADC_SetConfig(0, codes, &size), 0u);
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> received;
  for (int n = 0; n < 400; ++n) {
    const auto buffer = Fetch();
    ASSERT_EQ(buffer.size(), 1021u) << "buffer " << n;  // a full buffer at every call
    received.insert(received.end(), buffer.begin(), buffer.end());
  }
  EXPECT_EQ(End(), 0u);
  EXPECT_EQ(FirstDifference(received, RecordFunctionStream(text, {1, 6}, received.size())), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, KelvusLibraryShapes,
                         testing::Values("signal0 sine 3 1000 0.5; signal1 triangle -2 9 77",
                                         "signal0 square -1 1 500; signal1 sawtooth 0 0.9 1234.5",
                                         "signal0 noise 1 0.2; signal1 noise 11 0 3",
                                         "signal0 dc 0.3; signal1 dc -20"));

TEST_F(KelvusLibrary, a_paced_stream_made_on_the_library_thread_is_the_record_functions) {
  // A ring of 64 buffers of 2048 records holds 0.65 s at this rate.
  const std::string text = "rate 200000; chunk 16384; signal0 sine 4 50 1; signal1 noise 2 0 9";
  Configure(text);
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> received;
  const auto started = Clock::now();
  while (received.size() < 100000 * 8) {
    for (auto buffer = Fetch(); !buffer.empty(); buffer = Fetch())
      received.insert(received.end(), buffer.begin(), buffer.end());
    std::this_thread::sleep_for(1ms);
    ASSERT_LT(Clock::now() - started, 60s);
  }
  EXPECT_EQ(End(), 0u) << "overrun: the test polled too slowly";
  EXPECT_EQ(FirstDifference(received, RecordFunctionStream(text, {0, 0}, received.size())), "");
}

TEST_F(KelvusLibrary, clear_fifo_discards_the_buffers_the_thread_filled) {
  Configure("rate 100000; chunk 800");  // a buffer of 100 records every millisecond
  ASSERT_EQ(Start(), 0u);
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(KELVUS_ClearFIFO(0, 0), 0u);
  std::vector<std::uint8_t> buffer;
  while ((buffer = Fetch()).empty()) std::this_thread::sleep_for(1ms);
  const std::uint32_t record = U32(&buffer[4]) / 320;  // 320 ticks per record
  EXPECT_GE(record, 2000u);
  EXPECT_EQ(record % 100, 0u);
  End();
}

// The library's threads, by the name it gives them.
std::size_t DeviceThreads() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    count += name == "kelvus device";
  }
  return count;
}

// A joined thread leaves the task list a moment after the join.
std::size_t DeviceThreadsOnceSettled(std::size_t expected) {
  const auto deadline = Clock::now() + 10s;
  while (DeviceThreads() != expected && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return DeviceThreads();
}

TEST_F(KelvusLibrary, the_library_thread_runs_only_while_acquiring) {
  Configure("device 2; device 5; rate 1000000");
  ASSERT_EQ(DeviceThreadsOnceSettled(0), 0u);
  ASSERT_EQ(Start(2), 0u);
  EXPECT_EQ(DeviceThreads(), 1u);
  ASSERT_EQ(Start(5), 0u);
  EXPECT_EQ(DeviceThreads(), 2u);
  End(2);
  EXPECT_EQ(DeviceThreadsOnceSettled(1), 1u);
  EXPECT_EQ(KELVUS_CloseDevice(5), 0u);
  EXPECT_EQ(DeviceThreadsOnceSettled(0), 0u);
  // A new KELVUS_SIM ends what was running.
  ASSERT_EQ(Start(5), 0u);
  EXPECT_EQ(DeviceThreads(), 1u);
  setenv("KELVUS_SIM", "device 2; device 5", 1);
  EXPECT_EQ(GetDevices(), (1u << 2) | (1u << 5));
  EXPECT_EQ(DeviceThreadsOnceSettled(0), 0u);
  // So does a failing end.
  Configure("fail ADC_BulkContinuousEnd 3");
  ASSERT_EQ(Start(), 0u);
  EXPECT_EQ(DeviceThreads(), 1u);
  std::uint32_t io = 0;
  EXPECT_EQ(ADC_BulkContinuousEnd(0, &io), 3u);
  EXPECT_EQ(DeviceThreadsOnceSettled(0), 0u);
}

}  // namespace
