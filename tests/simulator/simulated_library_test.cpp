/*
 * Drives the simulated device library through its calls, with a configuration given as text and
 * the time passed in as a number, so no test waits for a clock. Library builds the object under
 * test, Start begins an acquisition, and Fetch polls once for a buffer and copies what it got. The
 * tests follow the life of an acquisition: configure, start, poll until no buffer is ready, then
 * end or close. Statuses are checked at each step, since a poll without a buffer can mean "not
 * yet", "ended" or "not running".
 */
#include "simulator/simulated_library.h"

#include <gtest/gtest.h>

#include <cstring>

#include "simulator/status.h"

namespace simulator {
namespace {

// Times are in nanoseconds. The start is not zero, so a library that took `now` for the time since
// Start would find buffers due too early.
constexpr std::int64_t kT0 = 7'000'000'000;
constexpr std::int64_t kMs = 1'000'000;

// The only file that exists for these tests is /records.bin, ten bytes long; other paths read as
// missing. The same reader goes to the parser and to the library. If the text does not parse, the
// expectation reports it and std::get then throws, which ends the test.
SimulatedLibrary Library(std::string_view text) {
  const FileReader files = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/records.bin") return std::string("0123456789");
    return std::nullopt;
  };
  auto parsed = ParseConfiguration(text, files);
  EXPECT_TRUE(std::holds_alternative<Configuration>(parsed));
  return SimulatedLibrary(std::get<Configuration>(parsed), files);
}

struct Fetched {
  std::uint32_t status;
  std::vector<std::uint8_t> bytes;
  bool null;
};

// One poll. The pointer and the count start with values no correct answer leaves in place, so a
// GetBuf that forgets to write either on a path without a buffer is caught. The bytes are copied
// out, so a result can still be compared after later calls.
Fetched Fetch(SimulatedLibrary& lib, std::int32_t index, std::int64_t now) {
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(&lib);  // must be overwritten
  std::uint32_t count = 99;
  const std::uint32_t status = lib.GetBuf(index, &data, &count, now);
  Fetched f{status, {}, data == nullptr};
  if (data)
    f.bytes.assign(data, data + count);
  else
    EXPECT_EQ(count, 0u);
  return f;
}

// Asks for a ring of 64 buffers, which the overrun tests count on: 100 buffers due at once do not
// fit. A null callback means the caller polls.
std::uint32_t Start(SimulatedLibrary& lib, std::int32_t index, std::int64_t now = kT0) {
  return lib.Start(index, 64, nullptr, now);
}

// Tries the neighbours of device 3, a negative index, the last bit of the 32-bit device mask and
// indexes beyond it. Naming a device replaces the default one, so index 0 is absent here as well.
TEST(SimulatedLibrary, every_call_for_an_index_without_a_device_fails) {
  SimulatedLibrary lib = Library("device 3");
  std::uint32_t product = 0, size = 2, io = 0;
  std::int32_t length = 256;
  char name[256];
  const std::uint8_t codes[2] = {0, 0};
  for (std::int32_t index : {-1, 0, 2, 4, 31, 32, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(lib.QueryDeviceInfo(index, &product, &length, name), kNoDevice);
    EXPECT_EQ(lib.CloseDevice(index), kNoDevice);
    EXPECT_EQ(lib.SetConfig(index, codes, &size), kNoDevice);
    EXPECT_EQ(lib.ClearFIFO(index, kT0), kNoDevice);
    EXPECT_EQ(Start(lib, index), kNoDevice);
    EXPECT_EQ(Fetch(lib, index, kT0).status, kNoDevice);
    EXPECT_EQ(lib.End(index, &io, kT0), kNoDevice);
  }
  EXPECT_EQ(lib.GetDevices(), 1u << 3);
}

// A default-constructed library holds no configuration. GetDevices returns a mask rather than a
// status, so it can only answer with no devices.
TEST(SimulatedLibrary, a_malformed_configuration_fails_every_call) {
  SimulatedLibrary lib;
  std::uint32_t product = 0, size = 2, io = 0;
  std::int32_t length = 256;
  char name[256];
  const std::uint8_t codes[2] = {0, 0};
  EXPECT_EQ(lib.GetDevices(), 0u);
  EXPECT_EQ(lib.QueryDeviceInfo(0, &product, &length, name), kBadConfiguration);
  EXPECT_EQ(lib.CloseDevice(0), kBadConfiguration);
  EXPECT_EQ(lib.SetConfig(0, codes, &size), kBadConfiguration);
  EXPECT_EQ(lib.ClearFIFO(0, kT0), kBadConfiguration);
  EXPECT_EQ(Start(lib, 0), kBadConfiguration);
  EXPECT_EQ(Fetch(lib, 0, kT0).status, kBadConfiguration);
  EXPECT_EQ(lib.End(0, &io, kT0), kBadConfiguration);
}

TEST(SimulatedLibrary, query_writes_what_fits_and_reports_the_whole_name_length) {
  SimulatedLibrary lib = Library("device 1 product=BEEF name=Bench unit");
  std::uint32_t product = 0;
  char name[8];
  std::memset(name, '#', sizeof name);
  // On entry the length is the room in the buffer, on return the full length of the name. With
  // room for 5, "Bench" is written without a terminator, so the bytes after it stay '#', and 10
  // comes back for "Bench unit".
  std::int32_t length = 5;
  ASSERT_EQ(lib.QueryDeviceInfo(1, &product, &length, name), kOk);
  EXPECT_EQ(product, 0xBEEFu);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::string(name, 8), "Bench###");
  length = -1;
  EXPECT_EQ(lib.QueryDeviceInfo(1, &product, &length, name), kInvalidArgument);
  EXPECT_EQ(lib.QueryDeviceInfo(1, nullptr, &length, name), kInvalidArgument);
}

TEST(SimulatedLibrary, counts_follow_the_configured_range_codes) {
  // One record is 8 bytes and starts with the counts of signal0 and signal1, low byte first. With
  // "rate max" a buffer is ready at the instant of Start, so the poll needs no later time.
  SimulatedLibrary lib = Library("signal0 dc 2.5; signal1 dc 2.5; chunk 8; rate max");
  const std::uint8_t codes[2] = {2, 4};  // "0-5V", "0-2V"
  std::uint32_t size = 2;
  ASSERT_EQ(lib.SetConfig(0, codes, &size), kOk);
  ASSERT_EQ(Start(lib, 0), kOk);
  const Fetched f = Fetch(lib, 0, kT0);
  ASSERT_EQ(f.bytes.size(), 8u);
  EXPECT_EQ(f.bytes[0] | f.bytes[1] << 8, 0x8000);
  EXPECT_EQ(f.bytes[2] | f.bytes[3] << 8, 0xFFFF);  // clipped at the rail
}

TEST(SimulatedLibrary, configuration_is_refused_while_acquiring_and_forgotten_at_close) {
  SimulatedLibrary lib = Library("signal0 dc 2.5; chunk 8; rate max");
  const std::uint8_t codes[2] = {2, 2};
  std::uint32_t size = 2, badSize = 3;
  EXPECT_EQ(lib.SetConfig(0, codes, &badSize), kInvalidArgument);
  ASSERT_EQ(lib.SetConfig(0, codes, &size), kOk);
  ASSERT_EQ(Start(lib, 0), kOk);
  EXPECT_EQ(lib.SetConfig(0, codes, &size), kAlreadyRunning);
  EXPECT_EQ(Start(lib, 0), kAlreadyRunning);
  // Closing ends the running acquisition and drops the range codes, yet the index can be started
  // again at once. Code 0 is then in force, and 2.5 / 10 * 65536 gives 0x4000 instead of 0x8000.
  EXPECT_EQ(lib.CloseDevice(0), kOk);
  EXPECT_EQ(Fetch(lib, 0, kT0).status, kNotRunning);
  ASSERT_EQ(Start(lib, 0), kOk);
  const Fetched f = Fetch(lib, 0, kT0);
  EXPECT_EQ(f.bytes[0] | f.bytes[1] << 8, 0x4000);  // 2.5 V on "0-10V" again
}

TEST(SimulatedLibrary, start_checks_its_arguments) {
  SimulatedLibrary lib = Library("");
  int callback = 0;
  EXPECT_EQ(lib.Start(0, 0, nullptr, kT0), kInvalidArgument);
  EXPECT_EQ(lib.Start(0, 64, &callback, kT0), kInvalidArgument);
  // An unreadable replay file does not make the configuration malformed: parsing succeeds and the
  // failure shows at Start.
  SimulatedLibrary missing = Library("replay /no/such/file");
  EXPECT_EQ(Start(missing, 0), kReplayUnreadable);
}

TEST(SimulatedLibrary, get_buf_hands_over_buffers_and_null_when_none_is_ready) {
  // 800 bytes are 100 records, which take 1 ms at the default rate. Half a millisecond in, the
  // poll therefore succeeds with a null buffer.
  SimulatedLibrary lib = Library("chunk 800");
  EXPECT_EQ(Fetch(lib, 0, kT0).status, kNotRunning);
  EXPECT_TRUE(Fetch(lib, 0, kT0).null);
  ASSERT_EQ(Start(lib, 0), kOk);
  const Fetched none = Fetch(lib, 0, kT0 + kMs / 2);
  EXPECT_EQ(none.status, kOk);
  EXPECT_TRUE(none.null);
  const Fetched one = Fetch(lib, 0, kT0 + kMs);
  EXPECT_EQ(one.status, kOk);
  EXPECT_EQ(one.bytes.size(), 800u);
  std::uint32_t io = 5;
  // The refused call must leave the acquisition running, or the next End could not return kOk.
  EXPECT_EQ(lib.End(0, nullptr, kT0), kInvalidArgument);
  EXPECT_EQ(lib.End(0, &io, kT0 + kMs), kOk);
  EXPECT_EQ(io, 0u);
  EXPECT_EQ(lib.End(0, &io, kT0), kNotRunning);
}

TEST(SimulatedLibrary, replay_ignores_the_range_codes) {
  SimulatedLibrary lib = Library("replay /records.bin; rate max; chunk 6");
  ASSERT_EQ(Start(lib, 0), kOk);
  // Replayed bytes are cut by the chunk size alone, even inside a record, and the last buffer is
  // short: 10 bytes come as 6 and 4.
  EXPECT_EQ(Fetch(lib, 0, kT0).bytes, std::vector<std::uint8_t>({'0', '1', '2', '3', '4', '5'}));
  EXPECT_EQ(Fetch(lib, 0, kT0).bytes, std::vector<std::uint8_t>({'6', '7', '8', '9'}));
  EXPECT_TRUE(Fetch(lib, 0, kT0).null);
}

TEST(SimulatedLibrary, end_reports_an_overrun_as_io_status) {
  SimulatedLibrary lib = Library("chunk 8; iostatus 12");
  std::uint32_t io = 0;
  ASSERT_EQ(Start(lib, 0), kOk);
  // The overrun takes the place of the configured 12. The second acquisition reports 12 again, so
  // Start must clear the earlier overrun.
  EXPECT_EQ(lib.End(0, &io, kT0 + kMs), kOk);  // 100 records, a ring of 64
  EXPECT_EQ(io, kOverrun);
  ASSERT_EQ(Start(lib, 0), kOk);
  EXPECT_EQ(lib.End(0, &io, kT0), kOk);
  EXPECT_EQ(io, 12u);
}

// ---- The end of an acquisition, at the poll ----

/// Fetches until a poll finds no buffer; the bytes handed over.
std::vector<std::uint8_t> FetchAll(SimulatedLibrary& lib, std::int64_t now, Fetched& last) {
  std::vector<std::uint8_t> bytes;
  // Polls at one fixed instant, so the source has to run dry at `now` or the loop does not end.
  // The poll without a buffer is left in `last`, where its status tells the caller whether more
  // may come.
  for (last = Fetch(lib, 0, now); !last.null; last = Fetch(lib, 0, now)) {
    EXPECT_EQ(last.status, kOk);
    bytes.insert(bytes.end(), last.bytes.begin(), last.bytes.end());
  }
  return bytes;
}

struct TEndCase {
  const char* name;
  const char* configuration;
  std::uint32_t ioStatus;
};

class SimulatedLibraryEnd : public testing::TestWithParam<TEndCase> {};

TEST_P(SimulatedLibraryEnd, a_used_up_replay_says_so_at_the_poll_once_every_byte_is_handed_over) {
  SimulatedLibrary lib = Library(GetParam().configuration);
  ASSERT_EQ(Start(lib, 0), kOk);
  Fetched last;
  // A second after the start even the paced replay has all its bytes due, so the three
  // configurations can share one expectation.
  const std::vector<std::uint8_t> bytes = FetchAll(lib, kT0 + 1000 * kMs, last);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
  EXPECT_EQ(last.status, kAcquisitionEnded);
  EXPECT_EQ(Fetch(lib, 0, kT0 + 1001 * kMs).status, kAcquisitionEnded) << "and at every poll after";
  std::uint32_t io = 99;
  EXPECT_EQ(lib.End(0, &io, kT0 + 1001 * kMs), kOk);
  EXPECT_EQ(io, GetParam().ioStatus);
}

INSTANTIATE_TEST_SUITE_P(Replays, SimulatedLibraryEnd,
                         testing::Values(TEndCase{"at_full_speed", "replay /records.bin; rate max; chunk 6", 0},
                                         TEndCase{"paced", "replay /records.bin; rate 1000; chunk 6", 0},
                                         TEndCase{"with_an_io_status",
                                                  "replay /records.bin; rate max; chunk 4; iostatus 12", 12}),
                         [](const testing::TestParamInfo<TEndCase>& paramInfo) { return paramInfo.param.name; });

TEST(SimulatedLibrary, a_paced_replay_has_not_ended_while_its_last_buffer_is_still_due) {
  SimulatedLibrary lib = Library("replay /records.bin; rate 1000; chunk 6");
  ASSERT_EQ(Start(lib, 0), kOk);
  Fetched last;
  // At the instant of Start nothing is due at 1000 records a second. The null buffer must come
  // with kOk, or a caller would stop before the data arrives.
  FetchAll(lib, kT0, last);
  EXPECT_EQ(last.status, kOk);
}

TEST(SimulatedLibrary, an_overrun_says_so_at_the_poll_once_the_buffers_filled_before_are_handed_over) {
  SimulatedLibrary lib = Library("chunk 8");  // a record per buffer, 64 in the ring
  ASSERT_EQ(Start(lib, 0), kOk);
  Fetched last;
  // Handing over buffers frees room in the ring, but the acquisition does not resume: exactly the
  // 64 filled before the overrun arrive, then the end is reported.
  const std::vector<std::uint8_t> bytes = FetchAll(lib, kT0 + kMs, last);  // 100 records due
  EXPECT_EQ(bytes.size(), 64u * 8);
  EXPECT_EQ(last.status, kAcquisitionEnded);
  std::uint32_t io = 0;
  EXPECT_EQ(lib.End(0, &io, kT0 + kMs), kOk);
  EXPECT_EQ(io, kOverrun);
}

TEST(SimulatedLibrary, an_endless_stream_never_ends_at_the_poll) {
  SimulatedLibrary lib = Library("chunk 8; rate max");
  ASSERT_EQ(Start(lib, 0), kOk);
  // Far more polls than the ring has buffers, all at one instant: at full speed the source keeps
  // pace with the caller, so neither an end nor an overrun may appear.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(Fetch(lib, 0, kT0).status, kOk);
}

TEST(SimulatedLibrary, clear_fifo_drops_what_is_waiting) {
  SimulatedLibrary lib = Library("chunk 800");
  ASSERT_EQ(Start(lib, 0), kOk);
  // Five buffers are due by then. Clearing and polling at the same instant leaves no time for a
  // new one to fill.
  EXPECT_EQ(lib.ClearFIFO(0, kT0 + 5 * kMs), kOk);
  EXPECT_TRUE(Fetch(lib, 0, kT0 + 5 * kMs).null);
}

TEST(SimulatedLibrary, statements_for_one_device_apply_to_that_device_alone) {
  // Statements without a prefix, such as the chunk size, hold for both devices; "2:" and "5:"
  // narrow a statement to one.
  SimulatedLibrary lib =
      Library("device 2; device 5; chunk 8; rate max; 2: signal0 dc 1; 5: signal0 dc 2; 5: fail KELVUS_ClearFIFO 9");
  ASSERT_EQ(Start(lib, 2), kOk);
  ASSERT_EQ(Start(lib, 5), kOk);
  const Fetched two = Fetch(lib, 2, kT0), five = Fetch(lib, 5, kT0);
  ASSERT_EQ(two.bytes.size(), 8u);
  ASSERT_EQ(five.bytes.size(), 8u);
  EXPECT_EQ(two.bytes[0] | two.bytes[1] << 8, VoltsToCounts(1, 0));
  EXPECT_EQ(five.bytes[0] | five.bytes[1] << 8, VoltsToCounts(2, 0));
  EXPECT_EQ(lib.ClearFIFO(2, kT0), kOk);
  EXPECT_EQ(lib.ClearFIFO(5, kT0), 9u);
}

struct FailCase {
  const char* function;
  std::uint32_t status;
};

class SimulatedLibraryFail : public testing::TestWithParam<FailCase> {};

TEST_P(SimulatedLibraryFail, makes_that_function_return_the_status) {
  const std::string function = GetParam().function;
  SimulatedLibrary lib =
      Library("device 2; chunk 8; rate max; fail " + function + " " + std::to_string(GetParam().status));
  // Expects the configured status from the function named in the case and kOk from the others, so
  // a failure that spreads to another call is caught too.
  const auto expect = [&](const char* name, std::uint32_t status) {
    EXPECT_EQ(status, function == name ? GetParam().status : kOk) << name;
  };
  std::uint32_t product = 0, size = 2, io = 0;
  std::int32_t length = 256;
  char name[256];
  const std::uint8_t codes[2] = {0, 0};
  // GetDevices has no separate status, so the configured number replaces the mask itself: 0 shows
  // no devices, and 0x80000001 shows devices 0 and 31 although only 2 exists.
  EXPECT_EQ(lib.GetDevices(), function == "GetDevices" ? GetParam().status : 1u << 2);
  expect("QueryDeviceInfo", lib.QueryDeviceInfo(2, &product, &length, name));
  expect("ADC_SetConfig", lib.SetConfig(2, codes, &size));
  expect("KELVUS_ClearFIFO", lib.ClearFIFO(2, kT0));
  expect("ADC_BulkContinuousCallbackStart", Start(lib, 2));
  // After a failed Start there is no acquisition to poll or end, so those calls would return
  // kNotRunning instead of kOk.
  if (function != "ADC_BulkContinuousCallbackStart") {
    const Fetched f = Fetch(lib, 2, kT0);
    expect("ADC_GetBuf", f.status);
    EXPECT_EQ(f.null, function == "ADC_GetBuf");
    expect("ADC_BulkContinuousEnd", lib.End(2, &io, kT0));
    // A failing end still stops the device.
    EXPECT_EQ(Fetch(lib, 2, kT0).status, function == "ADC_GetBuf" ? GetParam().status : kNotRunning);
  }
  expect("KELVUS_CloseDevice", lib.CloseDevice(2));
}

// The largest 32-bit number is among the statuses, so the parser must not read them as signed.
INSTANTIATE_TEST_SUITE_P(Functions, SimulatedLibraryFail,
                         testing::Values(FailCase{"GetDevices", 0}, FailCase{"GetDevices", 0x80000001},
                                         FailCase{"QueryDeviceInfo", 9}, FailCase{"KELVUS_CloseDevice", 10},
                                         FailCase{"ADC_SetConfig", 11}, FailCase{"KELVUS_ClearFIFO", 12},
                                         FailCase{"ADC_BulkContinuousCallbackStart", 13}, FailCase{"ADC_GetBuf", 14},
                                         FailCase{"ADC_BulkContinuousEnd", 4294967295u}));

}  // namespace
}  // namespace simulator
