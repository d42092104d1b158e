/*
 * Checks the text language that configures the simulator: statements split by semicolons or
 * newlines go through ParseConfiguration, which gives either a Configuration or an error naming
 * the statement at fault. Files named by "@" are read through a function passed in, so the tests
 * use strings in memory instead of the disk. A Configuration keeps its devices by index, the
 * settings for all devices in one place, and a full set of settings for each index. Since
 * statements take effect in order, many cases differ only in which one comes last.
 */
#include "simulator/configuration.h"

#include <gtest/gtest.h>

#include <map>

namespace simulator {
namespace {

// Stands in for a file system without files, so that a test that reads one by mistake fails to
// parse.
std::optional<std::string> NoFiles(const std::string&) { return std::nullopt; }

// Reports a parse error as a test failure with its statement and reason, then returns a default
// Configuration. ADD_FAILURE is used because the fatal FAIL cannot stand in a function that
// returns a value.
Configuration Parse(std::string_view text, const FileReader& files = NoFiles) {
  auto parsed = ParseConfiguration(text, files);
  if (auto* error = std::get_if<ConfigurationError>(&parsed))
    ADD_FAILURE() << "\"" << error->statement << "\": " << error->reason;
  return std::get_if<Configuration>(&parsed) ? std::get<Configuration>(parsed) : Configuration{};
}

// Packs the declared devices into one number, bit i for index i, so a single comparison also shows
// that no other device exists: devices 2 and 5 give 4 + 32 = 36. The shifted 1 is unsigned because
// i goes up to 31.
std::uint32_t Mask(const Configuration& c) {
  std::uint32_t mask = 0;
  for (int i = 0; i < kDeviceSlots; ++i)
    if (c.devices[i]) mask |= 1u << i;
  return mask;
}

TEST(SimulatorConfiguration, defaults_to_one_sine_and_triangle_device_at_index_0) {
  // Empty text, blank statements and a lone comment all declare nothing, so each must leave the
  // default device in place.
  for (const char* text : {"", " ; \n ;", "# only a comment"}) {
    const Configuration c = Parse(text);
    EXPECT_EQ(Mask(c), 1u);
    EXPECT_EQ(c.devices[0]->product, 0x8180u);
    EXPECT_EQ(c.devices[0]->name, "Simulated DAQ");
    EXPECT_EQ(c.all.rate, 100000u);
    EXPECT_TRUE(c.all.paced);
    EXPECT_EQ(c.all.chunk, 16384u);
    EXPECT_FALSE(c.all.replayPath);
    EXPECT_TRUE(std::holds_alternative<Sine>(c.all.signals[0]));
    EXPECT_TRUE(std::holds_alternative<Triangle>(c.all.signals[1]));
    EXPECT_EQ(c.all.ioStatus, 0u);
    EXPECT_EQ(c.all.startTicks, 0u);
  }
}

TEST(SimulatorConfiguration, declared_devices_replace_the_default_one) {
  // The product is hexadecimal without a prefix and in either case. A name runs to the end of its
  // statement, inner spaces and bracket included, but loses the space before the semicolon. An
  // empty "name=" gives an empty name, not the default one.
  const Configuration c = Parse("device 5\ndevice 2 product=1a2B name=Bench ] unit ;device 31 name=");
  EXPECT_EQ(Mask(c), (1u << 2) | (1u << 5) | (1u << 31));
  EXPECT_EQ(c.devices[5]->name, "Simulated DAQ");
  EXPECT_EQ(c.devices[5]->product, 0x8180u);
  EXPECT_EQ(c.devices[2]->product, 0x1A2Bu);
  EXPECT_EQ(c.devices[2]->name, "Bench ] unit");
  EXPECT_EQ(c.devices[31]->name, "");
}

TEST(SimulatorConfiguration, statements_apply_in_order) {
  // nodevice removes what was declared before it, and the default device does not come back; a
  // device declared after it stays.
  EXPECT_EQ(Mask(Parse("device 3; nodevice")), 0u);
  EXPECT_EQ(Mask(Parse("nodevice; device 3")), 1u << 3);
  EXPECT_EQ(Parse("device 3 name=A; device 3 name=B").devices[3]->name, "B");
  const Configuration maxThenRate = Parse("rate max; rate 250");
  EXPECT_TRUE(maxThenRate.all.paced);
  EXPECT_EQ(maxThenRate.all.rate, 250u);
  const Configuration rateThenMax = Parse("rate 250; rate max");
  EXPECT_FALSE(rateThenMax.all.paced);
  EXPECT_EQ(rateThenMax.all.rate, 250u);  // still the time base of the records
}

TEST(SimulatorConfiguration, reads_every_statement) {
  // The replay path keeps its space because it runs to the end of the line. The start value shows
  // that numbers may be written in hexadecimal with 0x, and the rate is the highest accepted:
  // 32000001 is among the malformed cases.
  const Configuration c = Parse(
      "chunk 1021\nreplay /tmp/some file.bin\nsignal0 dc 2.5\nsignal1 sine 1 50\n"
      "fail ADC_GetBuf 42\nfail GetDevices 0\niostatus 9\nstart 0xFFFFF000\nrate 32000000");
  EXPECT_EQ(c.all.chunk, 1021u);
  EXPECT_EQ(c.all.replayPath, "/tmp/some file.bin");
  EXPECT_EQ(std::get<Dc>(c.all.signals[0]).volts, 2.5);
  const Sine sine = std::get<Sine>(c.all.signals[1]);
  EXPECT_EQ(sine.amplitude, 1);
  EXPECT_EQ(sine.hz, 50);
  // The offset was left out of the statement and falls back to 0.
  EXPECT_EQ(sine.offset, 0);
  EXPECT_EQ(c.all.Failure(Function::GetBuf), 42u);
  // Zero is a valid result to force here, though "fail ADC_GetBuf 0" is refused below. Failure
  // therefore has to tell a forced 0 from no forced result at all, as the next check does.
  EXPECT_EQ(c.all.Failure(Function::GetDevices), 0u);
  EXPECT_FALSE(c.all.Failure(Function::End));
  EXPECT_EQ(c.all.ioStatus, 9u);
  EXPECT_EQ(c.all.startTicks, 0xFFFFF000u);
  EXPECT_EQ(c.all.rate, 32000000u);
  const Triangle t = std::get<Triangle>(Parse("signal0 triangle -1 1.5 0.25").all.signals[0]);
  EXPECT_EQ(t.low, -1);
  EXPECT_EQ(t.high, 1.5);
  EXPECT_EQ(t.hz, 0.25);
}

TEST(SimulatorConfiguration, reads_every_signal_shape) {
  // The sawtooth's low lies above its high on purpose: the two are kept as written, neither
  // refused nor swapped.
  const Configuration c = Parse("signal0 square -1 1.5 0.25; signal1 sawtooth 0.5 -0.5 1e3");
  const Square square = std::get<Square>(c.all.signals[0]);
  EXPECT_EQ(square.low, -1);
  EXPECT_EQ(square.high, 1.5);
  EXPECT_EQ(square.hz, 0.25);
  const Sawtooth sawtooth = std::get<Sawtooth>(c.all.signals[1]);
  EXPECT_EQ(sawtooth.low, 0.5);
  EXPECT_EQ(sawtooth.high, -0.5);
  EXPECT_EQ(sawtooth.hz, 1000);
  // The first seed is the largest 64-bit value. It would not survive a detour through a double,
  // which would round it up to 2^64.
  const Configuration seeded = Parse("signal0 noise 0.25 1 0xFFFFFFFFFFFFFFFF; signal1 noise 2 -1 17");
  EXPECT_EQ(std::get<Noise>(seeded.all.signals[0]).amplitude, 0.25);
  EXPECT_EQ(std::get<Noise>(seeded.all.signals[0]).offset, 1);
  EXPECT_EQ(std::get<Noise>(seeded.all.signals[0]).seed, 0xFFFFFFFFFFFFFFFFu);
  EXPECT_EQ(std::get<Noise>(seeded.all.signals[1]).seed, 17u);
  // Unseeded, each channel has its own noise.
  const Configuration unseeded = Parse("signal0 noise 0.5; signal1 noise 0.5");
  EXPECT_EQ(std::get<Noise>(unseeded.all.signals[0]).offset, 0);
  EXPECT_EQ(std::get<Noise>(unseeded.all.signals[0]).seed, 0u);
  EXPECT_EQ(std::get<Noise>(unseeded.all.signals[1]).seed, 1u);
}

TEST(SimulatorConfiguration, at_path_reads_statements_from_a_file) {
  // The first file has a statement after its nested "@", so a rate of 10 shows that reading
  // resumes there once the inner file is done.
  const std::map<std::string, std::string> files = {{"/a.sim", "device 4\n@/b.sim\nrate 10"},
                                                    {"/b.sim", "# nested\nchunk 7\n"}};
  const FileReader reader = [&](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    return it == files.end() ? std::nullopt : std::optional(it->second);
  };
  const Configuration c = Parse("@/a.sim", reader);
  EXPECT_EQ(Mask(c), 1u << 4);
  EXPECT_EQ(c.all.chunk, 7u);
  EXPECT_EQ(c.all.rate, 10u);
  // The path ends at the semicolon, and the file's statements count as standing where the "@" is,
  // so the later rate 20 replaces the file's 10.
  EXPECT_EQ(Parse("@/a.sim; rate 20", reader).all.rate, 20u);
}

TEST(SimulatorConfiguration, statements_for_one_device_set_that_index_alone) {
  // The index before the colon may be hexadecimal and have spaces around it: "0x1F :" is index 31.
  // That index has no device declared, yet its settings are kept.
  const Configuration c =
      Parse("device 2; device 5; 5: signal0 dc 1; 5:fail ADC_GetBuf 9;0x1F : rate 7\n 2: replay /r.bin; 5: rate max");
  EXPECT_EQ(std::get<Dc>(c.perIndex[5].signals[0]).volts, 1);
  EXPECT_TRUE(std::holds_alternative<Sine>(c.perIndex[2].signals[0]));
  EXPECT_TRUE(std::holds_alternative<Sine>(c.all.signals[0]));
  EXPECT_EQ(c.perIndex[5].Failure(Function::GetBuf), 9u);
  EXPECT_FALSE(c.perIndex[2].Failure(Function::GetBuf));
  EXPECT_FALSE(c.all.Failure(Function::GetBuf));
  EXPECT_EQ(c.perIndex[31].rate, 7u);
  EXPECT_EQ(c.perIndex[2].rate, 100000u);
  EXPECT_EQ(c.perIndex[2].replayPath, "/r.bin");
  EXPECT_FALSE(c.perIndex[5].replayPath);
  EXPECT_FALSE(c.perIndex[5].paced);
  EXPECT_TRUE(c.perIndex[2].paced);
  // Indexes without a slot have what every device has.
  EXPECT_EQ(&c.SettingsOf(-1), &c.all);
  // 32 is one past the last slot. Comparing addresses shows that SettingsOf returns the stored
  // settings themselves, not an equal copy.
  EXPECT_EQ(&c.SettingsOf(32), &c.all);
  EXPECT_EQ(&c.SettingsOf(5), &c.perIndex[5]);
}

TEST(SimulatorConfiguration, statements_for_every_device_and_for_one_apply_in_order) {
  // A statement without an index is also written to each index's own settings, so it overrides an
  // earlier one for index 5 alone. In the reverse order index 5 keeps its 8 while the others have
  // 16.
  const Configuration later = Parse("5: chunk 8; chunk 16");
  EXPECT_EQ(later.perIndex[5].chunk, 16u);
  const Configuration earlier = Parse("chunk 16; 5: chunk 8; fail KELVUS_ClearFIFO 3");
  EXPECT_EQ(earlier.perIndex[5].chunk, 8u);
  EXPECT_EQ(earlier.perIndex[4].chunk, 16u);
  EXPECT_EQ(earlier.all.chunk, 16u);
  for (const DeviceSettings& settings : earlier.perIndex) EXPECT_EQ(settings.Failure(Function::ClearFIFO), 3u);
}

// A text that must be refused, with the statement the error has to quote.
struct MalformedCase {
  const char* text;
  const char* statement;  // the one reported
};

class SimulatorConfigurationMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(SimulatorConfigurationMalformed, names_the_offending_statement) {
  // One file includes itself, so the parser has to notice the loop rather than read on forever.
  // The other has a good line before its bad one. Any other path is missing.
  const FileReader reader = [](const std::string& path) -> std::optional<std::string> {
    if (path == "/loop.sim") return "@/loop.sim";
    if (path == "/bad.sim") return "rate 5\n  chunk 0  \n";
    return std::nullopt;
  };
  const auto parsed = ParseConfiguration(GetParam().text, reader);
  // Stops here if the text was accepted, since std::get would throw on a Configuration.
  ASSERT_TRUE(std::holds_alternative<ConfigurationError>(parsed));
  const auto& error = std::get<ConfigurationError>(parsed);
  EXPECT_EQ(error.statement, GetParam().statement);
  EXPECT_FALSE(error.reason.empty());
}

// Several numbers are just one past a limit: device 32, rate 32000001, iostatus 2^32 and seed
// 2^64. For a bad line inside a file the error quotes that line, trimmed to "chunk 0", and not the
// "@" that led to it, whereas a missing or looping file is reported by its "@" statement. Errors
// in a statement for one device keep the index prefix, as in "5: rate 0". Statements about the set
// of devices, such as device, nodevice and fail GetDevices, are refused after such a prefix.
INSTANTIATE_TEST_SUITE_P(
    Statements, SimulatorConfigurationMalformed,
    testing::Values(
        MalformedCase{"rate 5; bogus 1", "bogus 1"}, MalformedCase{"device", "device"},
        MalformedCase{"device 32", "device 32"}, MalformedCase{"device -1", "device -1"},
        MalformedCase{"device 1 product=XYZ", "device 1 product=XYZ"},
        MalformedCase{"device 1 product=123456789", "device 1 product=123456789"},
        MalformedCase{"device 1 label=x", "device 1 label=x"}, MalformedCase{"nodevice 3", "nodevice 3"},
        MalformedCase{"rate 0", "rate 0"}, MalformedCase{"rate fast", "rate fast"},
        MalformedCase{"rate 32000001", "rate 32000001"}, MalformedCase{"rate", "rate"},
        MalformedCase{"chunk 0", "chunk 0"}, MalformedCase{"chunk 1048577", "chunk 1048577"},
        MalformedCase{"chunk 8 8", "chunk 8 8"}, MalformedCase{"replay", "replay"},
        MalformedCase{"signal0 square 1 2", "signal0 square 1 2"}, MalformedCase{"signal1 sine 1", "signal1 sine 1"},
        MalformedCase{"signal1 sine 1 -2", "signal1 sine 1 -2"},
        MalformedCase{"signal0 triangle 0 1 0", "signal0 triangle 0 1 0"},
        MalformedCase{"signal0 dc nan", "signal0 dc nan"}, MalformedCase{"signal0 dc 1,5", "signal0 dc 1,5"},
        MalformedCase{"signal0 pulse 0 1 2", "signal0 pulse 0 1 2"},
        MalformedCase{"signal1 sawtooth 0 1 0", "signal1 sawtooth 0 1 0"},
        MalformedCase{"signal1 square 0 1 -1", "signal1 square 0 1 -1"},
        MalformedCase{"signal0 noise", "signal0 noise"},
        MalformedCase{"signal0 noise 1 0 7 8", "signal0 noise 1 0 7 8"},
        MalformedCase{"signal0 noise 1 0 -7", "signal0 noise 1 0 -7"},
        MalformedCase{"signal0 noise 1 0 18446744073709551616", "signal0 noise 1 0 18446744073709551616"},
        MalformedCase{"fail ADC_Read 3", "fail ADC_Read 3"}, MalformedCase{"fail ADC_GetBuf 0", "fail ADC_GetBuf 0"},
        MalformedCase{"iostatus 4294967296", "iostatus 4294967296"}, MalformedCase{"start -1", "start -1"},
        MalformedCase{"@/missing.sim", "@/missing.sim"}, MalformedCase{"@/loop.sim", "@/loop.sim"},
        MalformedCase{"@/bad.sim", "chunk 0"}, MalformedCase{"5:", "5:"}, MalformedCase{"32: rate 5", "32: rate 5"},
        MalformedCase{"5 rate 5", "5 rate 5"}, MalformedCase{"5: device 3", "5: device 3"},
        MalformedCase{"5: nodevice", "5: nodevice"}, MalformedCase{"5: @/b.sim", "5: @/b.sim"},
        MalformedCase{"5: fail GetDevices 3", "5: fail GetDevices 3"}, MalformedCase{"5: 6: rate 5", "5: 6: rate 5"},
        MalformedCase{"5: rate 0", "5: rate 0"}));

}  // namespace
}  // namespace simulator
