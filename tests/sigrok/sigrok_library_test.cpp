// The exported functions of libkelvus-sigrok.so over the real libsigrok and
// its demo driver, configured through KELVUS_SIGROK.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/range_codes.h"
#include "device/kelvus.h"
#include "sigrok/status.h"
#include "sigrok/time_field.h"
#include "tests/sigrok/demo_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kDemo = "driver demo:analog_channels=2:logic_channels=0";
constexpr RangeCode kZeroToFive = 2;
constexpr RangeCode kPlusMinusTen = 1;

// One record of the stream, decoded: the counts of both channels and the time in ticks of
// 1/32,000,000 s, modulo 2^32.
struct TRecord {
  std::uint16_t FCount0;
  std::uint16_t FCount1;
  std::uint32_t FTime;
};

// Holds the steps the tests share. The library's state belongs to the process, so a test first
// calls Configure, then SetUp, and after that Start, a fetch and End. The helpers work on device
// 0.
class SigrokLibrary : public testing::Test {
 protected:
  // A new value makes the library start afresh: nothing is left over from
  // an earlier test.
  static void Configure(const std::string& text) {
    setenv("KELVUS_SIGROK", text.c_str(), 1);
    // Ends whatever an earlier test left running on these indices. The results are ignored because
    // a device need not be open here.
    for (std::int32_t i = 0; i < 32; ++i) KELVUS_CloseDevice(i);
  }
  void TearDown() override { unsetenv("KELVUS_SIGROK"); }

  // The parameters differ from those of testing::Test::SetUp, so this does not override it and
  // tests must call it themselves. GetDevices comes first because it scans the configured devices;
  // 99 marks a scan that did not find exactly one.
  static std::uint32_t SetUp(RangeCode code0, RangeCode code1) {
    if (GetDevices() != 1) return 99;
    const std::uint8_t codes[2] = {code0, code1};
    std::uint32_t size = 2;
    return ADC_SetConfig(0, codes, &size);
  }
  static std::uint32_t Start() { return ADC_BulkContinuousCallbackStart(0, 0x100000, 64, 0, nullptr); }
  // Returns the outcome of the run, which arrives through the second argument, and not the status
  // of the call. After an overrun the call itself still returns 0 while this value is kOverrun.
  static std::uint32_t End() {
    std::uint32_t io = 0;
    EXPECT_EQ(ADC_BulkContinuousEnd(0, &io), 0u);
    return io;
  }
  /// The stream's bytes, fetched until it holds at least `records` records
  /// or `limit` has passed.
  static void Fetch(std::vector<std::uint8_t>& stream, std::size_t records, Clock::duration limit = 10s) {
    const auto until = Clock::now() + limit;
    while (stream.size() < 8 * records && Clock::now() < until) {
      const std::uint8_t* buffer = nullptr;
      std::uint32_t count = 0;
      ASSERT_EQ(ADC_GetBuf(0, &buffer, &count, 0, 0, 0), 0u);
      // The bytes are copied at once, before the next ADC_GetBuf. Status 0 with a null buffer
      // means that nothing is ready yet, so the loop waits a millisecond and asks again.
      if (buffer) stream.insert(stream.end(), buffer, buffer + count);
      if (!buffer) std::this_thread::sleep_for(1ms);
    }
  }
  /// The stream's bytes, fetched until ADC_GetBuf says that the acquisition
  /// has ended or `limit` has passed; the last status.
  static std::uint32_t FetchUntilEnded(std::vector<std::uint8_t>& stream, Clock::duration limit = 60s) {
    const auto until = Clock::now() + limit;
    std::uint32_t status = 0;
    while (Clock::now() < until) {
      const std::uint8_t* buffer = nullptr;
      std::uint32_t count = 0;
      status = ADC_GetBuf(0, &buffer, &count, 0, 0, 0);
      if (status != 0) break;
      if (buffer) stream.insert(stream.end(), buffer, buffer + count);
      if (!buffer) std::this_thread::sleep_for(1ms);
    }
    return status;
  }
  static std::vector<TRecord> Records(const std::vector<std::uint8_t>& stream) {
    std::vector<TRecord> records;
    // Written as i + 8 <= size because size - 8 would wrap around for an empty stream. Bytes short
    // of a whole record are left out.
    for (std::size_t i = 0; i + 8 <= stream.size(); i += 8) {
      const std::uint8_t* p = &stream[i];
      records.push_back({static_cast<std::uint16_t>(p[0] | p[1] << 8), static_cast<std::uint16_t>(p[2] | p[3] << 8),
                         p[4] | p[5] << 8 | p[6] << 16 | static_cast<std::uint32_t>(p[7]) << 24});
    }
    return records;
  }
  /// The demo's own values, read while the library has no driver set up:
  /// libsigrok's drivers are one per process, set up for one context at a time.
  static std::array<std::vector<float>, 2> DemoValuesFirst(std::size_t count) {
    Configure("# no driver set up");
    return DemoValues(count);
  }
  // One whole run, which needs a successful SetUp before it. The result can hold more than `count`
  // records, so callers check for at least that many and cut the rest where they compare.
  static std::vector<TRecord> Acquire(std::size_t count) {
    EXPECT_EQ(Start(), 0u);
    std::vector<std::uint8_t> stream;
    Fetch(stream, count);
    EXPECT_EQ(End(), 0u);
    return Records(stream);
  }
};

TEST_F(SigrokLibrary, lists_the_demo_device_with_the_supported_product) {
  Configure(kDemo);
  ASSERT_EQ(GetDevices(), 1u);
  std::uint32_t product = 0;
  // Goes in as the size of the buffer and comes back as the length of the name, which is why the
  // string below is built from both.
  std::int32_t length = 256;
  char name[256];
  ASSERT_EQ(QueryDeviceInfo(0, &product, &length, name, nullptr, nullptr), 0u);
  EXPECT_EQ(product, 0x8180u);
  EXPECT_EQ(std::string(name, length), "Demo device");
  EXPECT_EQ(QueryDeviceInfo(1, &product, &length, name, nullptr, nullptr), sigrok::kNoDevice);
}

TEST_F(SigrokLibrary, leaves_out_devices_with_fewer_than_two_analog_channels) {
  // The eight logic channels do not make up for the missing analog one.
  Configure("driver demo:analog_channels=1:logic_channels=8");
  EXPECT_EQ(GetDevices(), 0u);
}

TEST_F(SigrokLibrary, a_constant_level_gives_its_count_and_the_time_field_follows_the_rate) {
  // With an amplitude of 0 just the offset remains. On 0-5 V, 1.25 V is a quarter of 65536, or
  // 16384, and 2.5 V is half, or 32768. At 300,000 records a second a record lasts 106.67 ticks,
  // so a time field that added a rounded step would drift.
  Configure(std::string(kDemo) + "; rate 300000; A0: amplitude=0; A0: offset=1.25; A1: amplitude=0; A1: offset=2.5");
  ASSERT_EQ(SetUp(kZeroToFive, kZeroToFive), 0u);
  const auto records = Acquire(100000);
  ASSERT_GE(records.size(), 100000u);
  for (std::size_t k = 0; k < records.size(); ++k) {
    ASSERT_EQ(records[k].FCount0, 16384) << k;
    ASSERT_EQ(records[k].FCount1, 32768) << k;
    ASSERT_EQ(records[k].FTime, sigrok::TimeField(k, 300000)) << k;
  }
}

TEST_F(SigrokLibrary, periodic_signals_match_the_demo_values_within_one_count) {
  const auto demo = DemoValuesFirst(20000);
  Configure(kDemo + std::string("; rate 200000"));
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  auto records = Acquire(20000);
  ASSERT_GE(records.size(), 20000u);
  // The reference has 20,000 values per channel, so extra records would be read against nothing.
  records.resize(20000);
  // The width of one count on ±10 V, about 0.3 mV.
  const double count = 20.0 / 65536;
  for (std::size_t k = 0; k < records.size(); ++k) {
    ASSERT_NEAR(CountsToVolts(records[k].FCount0, kPlusMinusTen), demo[0][k], count) << k;
    ASSERT_NEAR(CountsToVolts(records[k].FCount1, kPlusMinusTen), demo[1][k], count) << k;
  }
}

TEST_F(SigrokLibrary, delivers_elapsed_time_times_the_rate_within_one_delivery) {
  Configure(kDemo + std::string("; rate 100000"));
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  const auto started = Clock::now();
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> stream;
  // SIZE_MAX cannot be reached, even though 8 * SIZE_MAX wraps to SIZE_MAX - 7, so the time limit
  // alone ends the fetch.
  Fetch(stream, SIZE_MAX, 1500ms);
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  // After 1.5 s this is 150,000 records. The tolerance is 12,000: one delivery of 10,000 and 2,000
  // for delays in scheduling.
  const double expected = elapsed * 100000;
  // The demo hands over what is due every 100 ms.
  EXPECT_NEAR(static_cast<double>(stream.size() / 8), expected, 0.1 * 100000 + 2000);
  EXPECT_EQ(End(), 0u);
}

TEST_F(SigrokLibrary, an_overrun_keeps_what_the_ring_holds_and_ends_with_status_7) {
  Configure(kDemo + std::string("; rate 1000000"));
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  ASSERT_EQ(Start(), 0u);
  // At 1 MHz the ring has room for 2,000,000 records, so 3,000,000 due in this time must overrun
  // it while nobody reads.
  std::this_thread::sleep_for(3s);  // more than the two seconds the ring holds
  std::vector<std::uint8_t> stream;
  EXPECT_EQ(FetchUntilEnded(stream), sigrok::kAcquisitionEnded) << "once what the ring holds is taken";
  const std::uint8_t* buffer = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(ADC_GetBuf(0, &buffer, &count, 0, 0, 0), sigrok::kAcquisitionEnded) << "and from then on";
  EXPECT_EQ(buffer, nullptr);
  const auto records = Records(stream);
  // A delivery that does not fit is refused whole, so the ring can stop short of 2,000,000
  // records. The lower bound leaves room for that.
  EXPECT_GE(records.size(), 1'500'000u);
  EXPECT_LE(records.size(), 2'000'000u);
  // Record k must carry the time of sample k, which shows that what was kept has no gap. Checking
  // every 997th record keeps the loop short.
  for (std::size_t k = 0; k < records.size(); k += 997) ASSERT_EQ(records[k].FTime, sigrok::TimeField(k, 1000000));
  // ADC_GetBuf reports just that the acquisition ended; that an overrun was the cause shows here.
  EXPECT_EQ(End(), sigrok::kOverrun);
}

TEST_F(SigrokLibrary, a_device_faster_than_the_library_can_take_overruns_though_the_ring_is_drained) {
  // 10^9 samples a second on each channel: far more than one thread decodes.
  Configure(kDemo + std::string("; rate 1000000000"));
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> stream;
  // The reader takes buffers as fast as it can, but at this rate the largest ring holds about 33.5
  // million records, or some 34 ms.
  EXPECT_EQ(FetchUntilEnded(stream, 60s), sigrok::kAcquisitionEnded);
  EXPECT_EQ(End(), sigrok::kOverrun);
  const auto records = Records(stream);
  ASSERT_FALSE(records.empty());
  for (std::size_t k = 0; k < records.size(); k += 9973) ASSERT_EQ(records[k].FTime, sigrok::TimeField(k, 1000000000));
}

TEST_F(SigrokLibrary, start_close_clear_and_start_again) {
  Configure(kDemo + std::string("; rate 100000"));
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  ASSERT_EQ(Start(), 0u);
  EXPECT_EQ(Start(), sigrok::kAlreadyRunning);
  const std::uint8_t codes[2] = {0, 0};
  std::uint32_t size = 2;
  EXPECT_EQ(ADC_SetConfig(0, codes, &size), sigrok::kAlreadyRunning);
  // Gives the demo time to deliver, so that there are records to clear.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(KELVUS_ClearFIFO(0, 0), 0u);
  std::vector<std::uint8_t> stream;
  Fetch(stream, 1000);
  const auto cleared = Records(stream);
  ASSERT_FALSE(cleared.empty());
  // Clearing drops records but does not restart the sample index, so the first one left has a time
  // above 0.
  EXPECT_GT(cleared[0].FTime, 0u) << "the records made before the clear are gone";
  EXPECT_EQ(KELVUS_CloseDevice(0), 0u);
  const std::uint8_t* buffer = nullptr;
  std::uint32_t count = 0;
  EXPECT_EQ(ADC_GetBuf(0, &buffer, &count, 0, 0, 0), sigrok::kNotRunning);
  // Start works after the close without another SetUp, so the range codes outlast it. The sample
  // index begins at 0 again.
  const auto again = Acquire(1000);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].FTime, 0u);
}

TEST_F(SigrokLibrary, replays_a_session_file_of_uneven_packets_and_ends_with_the_stream) {
  const std::string file = testing::TempDir() + "demo.sr";
  // SIGROK_CLI comes from the build. The recording has 2,500 samples per channel at 1 kHz, and the
  // test checks for exactly that many records.
  const std::string record = std::string(SIGROK_CLI) + " --driver demo:analog_channels=2:logic_channels=0" +
                             " --config samplerate=1000 --samples 2500 -o " + file;
  ASSERT_EQ(std::system(record.c_str()), 0);
  const auto demo = DemoValuesFirst(2500);
  // No rate is configured; the time fields checked below follow the 1,000 samples a second stored
  // in the file.
  Configure("session " + file);
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> stream;
  EXPECT_EQ(FetchUntilEnded(stream), sigrok::kAcquisitionEnded);
  EXPECT_EQ(End(), 0u) << "a file replayed to its end is a whole run";
  const auto records = Records(stream);
  ASSERT_EQ(records.size(), 2500u);
  for (std::size_t k = 0; k < records.size(); ++k) {
    ASSERT_NEAR(CountsToVolts(records[k].FCount0, kPlusMinusTen), demo[0][k], 20.0 / 65536) << k;
    ASSERT_NEAR(CountsToVolts(records[k].FCount1, kPlusMinusTen), demo[1][k], 20.0 / 65536) << k;
    ASSERT_EQ(records[k].FTime, sigrok::TimeField(k, 1000)) << k;
  }
}

TEST_F(SigrokLibrary, replays_a_session_file_whole_at_its_own_rate_by_the_clock) {
  // 4 s of the demo's two channels at 100 kHz, as sigrok-cli recorded them.
  constexpr std::size_t kSamples = 400000;
  constexpr std::uint64_t kRate = 100000;
  const auto demo = DemoValuesFirst(kSamples);
  Configure(std::string("session ") + SIGROK_FIXTURES + "/demo-4s-100kHz.sr");
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  const auto started = Clock::now();
  ASSERT_EQ(Start(), 0u);
  std::vector<std::uint8_t> stream;
  std::uint32_t status = 0;
  // Fetches in its own loop, unlike the tests that use FetchUntilEnded, because the amount
  // delivered has to be compared with the clock after every call.
  while (status == 0 && Clock::now() < started + 120s) {  // the sanitizers' builds read the file slowly
    const std::uint8_t* buffer = nullptr;
    std::uint32_t count = 0;
    status = ADC_GetBuf(0, &buffer, &count, 0, 0, 0);
    if (buffer) stream.insert(stream.end(), buffer, buffer + count);
    // Never ahead of the clock: no more records than are due by now.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    // The clock is read after ADC_GetBuf, so the bound covers the time the call took. After 25,000
    // µs, for example, at most 2,500 records may have arrived.
    ASSERT_LE(stream.size() / 8, static_cast<std::uint64_t>(elapsed) * kRate / 1000000) << elapsed;
    if (!buffer) std::this_thread::sleep_for(1ms);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  RecordProperty("replay_seconds", std::to_string(seconds));
  EXPECT_EQ(status, sigrok::kAcquisitionEnded);
  EXPECT_EQ(End(), 0u) << "no overrun, and the file's end is a whole run";
  const auto records = Records(stream);
  ASSERT_EQ(records.size(), kSamples);
  // Within half a count of the recorded volts, or at the rail beyond it.
  const double low = CountsToVolts(0, kPlusMinusTen);
  const double high = CountsToVolts(0xFFFF, kPlusMinusTen);
  // One count is the distance between the rails divided by 65535. The factor just above 1 absorbs
  // rounding in the doubles when a value falls exactly between two counts.
  const double half = 0.5 * (high - low) / 65535 * (1 + 1e-9);
  for (std::size_t k = 0; k < records.size(); ++k) {
    for (int channel = 0; channel < 2; ++channel) {
      const std::uint16_t count = channel == 0 ? records[k].FCount0 : records[k].FCount1;
      const double volts = demo[channel][k];
      // A value beyond the last count cannot be met within half a count, so it has to be clamped
      // to the rail.
      if (volts >= high)
        ASSERT_EQ(count, 0xFFFF) << k;
      else if (volts <= low)
        ASSERT_EQ(count, 0) << k;
      else
        ASSERT_NEAR(CountsToVolts(count, kPlusMinusTen), volts, half) << k << " channel " << channel;
    }
    ASSERT_EQ(records[k].FTime, sigrok::TimeField(k, kRate)) << k;
  }
  // Never early: the last record is due at 3.99999 s. How late the end
  // comes (4.02 s here) is the benchmarks' business, not a test's: libsigrok
  // reads the file's first channel whole before the second, much slower
  // under the sanitizers.
  EXPECT_GE(seconds, 3.99999);
}

// SigrokLibrary is a plain fixture, so the parameter comes in through the second base class.
class ImpossibleFileRate : public SigrokLibrary, public testing::WithParamInterface<const char*> {};

TEST_P(ImpossibleFileRate, is_named_once_and_start_fails_with_its_own_status) {
  const std::string file = std::string(SIGROK_FIXTURES) + "/" + GetParam();
  // Capturing starts before Configure, so the message is caught whichever of the following calls
  // prints it.
  testing::internal::CaptureStderr();
  Configure("session " + file);
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  EXPECT_EQ(Start(), sigrok::kFileRateOutOfRange);
  // The device stays listed although it cannot start. Neither this call nor the second Start may
  // print the message again.
  EXPECT_EQ(GetDevices(), 1u);
  EXPECT_EQ(Start(), sigrok::kFileRateOutOfRange);
  const std::string printed = testing::internal::GetCapturedStderr();
  // rfind with position 0 matches only at the beginning, so this tests how the output starts.
  EXPECT_EQ(printed.rfind("libkelvus (sigrok): session file \"" + file + "\": its sample rate (", 0), 0u) << printed;
  EXPECT_NE(printed.find("is not one from 1 to 1000000000; Start fails with status 12\n"), std::string::npos)
      << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

INSTANTIATE_TEST_SUITE_P(Files, ImpossibleFileRate, testing::Values("rate-100THz.sr", "rate-minus-5kHz.sr"));

TEST_F(SigrokLibrary, a_start_libsigrok_refuses_fails_with_status_9_and_its_error_is_printed_once) {
  // A session file gone between the scan and Start: libsigrok cannot load it.
  const std::string file = testing::TempDir() + "gone.sr";
  // Overwrites a copy that an interrupted run may have left behind.
  std::filesystem::copy_file(std::string(SIGROK_FIXTURES) + "/demo-4s-100kHz.sr", file,
                             std::filesystem::copy_options::overwrite_existing);
  Configure("session " + file);
  testing::internal::CaptureStderr();
  ASSERT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  // Drops what the scan printed, so that the capture below holds the output of the two Start calls
  // alone.
  testing::internal::GetCapturedStderr();
  // Has to come after SetUp: the scan must still find the file for Start to get as far as loading
  // it.
  std::filesystem::remove(file);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Start(), sigrok::kDeviceRefused);
  EXPECT_EQ(Start(), sigrok::kDeviceRefused);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("libkelvus (sigrok): ", 0), 0u) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

// FStatement is the text as the message quotes it. It can be shorter than the statement, as when a
// single driver option is at fault, and has control bytes written as hex.
struct TMalformed {
  const char* FValue;
  const char* FStatement;
};

class MalformedConfiguration : public SigrokLibrary, public testing::WithParamInterface<TMalformed> {};

TEST_P(MalformedConfiguration, is_reported_once_and_fails_every_call) {
  testing::internal::CaptureStderr();
  Configure(GetParam().FValue);
  EXPECT_EQ(GetDevices(), 0u);
  const std::uint8_t codes[2] = {0, 0};
  std::uint32_t size = 2;
  std::uint32_t io = 0;
  EXPECT_EQ(ADC_SetConfig(0, codes, &size), sigrok::kBadConfiguration);
  EXPECT_EQ(Start(), sigrok::kBadConfiguration);
  // Called directly because End expects this call to return 0, and here the call itself fails.
  EXPECT_EQ(ADC_BulkContinuousEnd(0, &io), sigrok::kBadConfiguration);
  const std::string printed = testing::internal::GetCapturedStderr();
  // The reason after the quoted statement is copied from the output into the expected text, so the
  // comparison pins the prefix and the quoted statement and leaves the wording of the reason free.
  EXPECT_EQ(printed, std::string("libkelvus (sigrok): KELVUS_SIGROK: \"") + GetParam().FStatement +
                         "\": " + printed.substr(printed.find("\": ") + 3));
  // One line for four failing calls: the message is not repeated.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(Statements, MalformedConfiguration,
                         testing::Values(TMalformed{"rate fast", "rate fast"},
                                         TMalformed{"driver nosuch", "driver nosuch"},
                                         TMalformed{"driver demo:analog_channel=2", "analog_channel=2"},
                                         TMalformed{"driver demo; A0: amplitdue=1", "A0: amplitdue=1"},
                                         TMalformed{"channels A0", "channels A0"},
                                         TMalformed{"rate \x1B[2J\x07", "rate \\x1B[2J\\x07"}));

// Settings that read well but do not fit the device: reported when it is
// scanned, with the same status, not first at Start.
INSTANTIATE_TEST_SUITE_P(
    ScannedDevice, MalformedConfiguration,
    testing::Values(
        TMalformed{"driver demo:analog_channels=2:logic_channels=0; A0: pattern=nosuch", "A0: pattern=nosuch"},
        TMalformed{"driver demo:analog_channels=2:logic_channels=0; A9: amplitude=1", "A9: amplitude=1"},
        TMalformed{"driver demo:analog_channels=2:logic_channels=0; A0: samplerate=1000", "A0: samplerate=1000"},
        TMalformed{"driver demo:analog_channels=2:logic_channels=0; Analog: pattern=sine", "Analog: pattern=sine"},
        TMalformed{"driver demo:analog_channels=2:logic_channels=0; A1: pattern=\x1B[31m\x07\xFF",
                   "A1: pattern=\\x1B[31m\\x07\\xFF"}));

TEST_F(SigrokLibrary, settings_that_fit_the_device_pass_the_scan) {
  // Sets both single channels and the group Analog. That group takes an offset, though the table
  // above has it refuse a pattern.
  Configure(std::string(kDemo) + "; A0: pattern=sine; A1: pattern=square; A1: amplitude=2; Analog: offset=0.5");
  EXPECT_EQ(SetUp(kPlusMinusTen, kPlusMinusTen), 0u);
  EXPECT_EQ(Acquire(10).size() >= 10, true);
}

}  // namespace
