// --device-library: the real program on libsigrok's demo device through the
// sigrok library, and the messages for a library it cannot use.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"

namespace {

// A0 a constant 1.25 V, A1 the demo's sine; 100,000 records per second.
const std::string kDemo =
    "driver demo:analog_channels=2:logic_channels=0; rate 100000; A0: amplitude=0; A0: offset=1.25";

// Each test gets a fixture object, and so a temporary folder, of its own. Runs within one test
// share that folder and its config subfolder, so what one run stores, such as the choice of
// library, is what the next one reads.
class DeviceLibrary : public testing::Test {
 protected:
  e2e::TExit Run(const std::vector<std::string>& arguments) {
    // No error when the folder is already there, so a test may call Run repeatedly or put a
    // settings file in place beforehand.
    std::filesystem::create_directories(FTemp.Path() / "config");
    e2e::TProgramProcess program(TARNWICK_PROGRAM, arguments, FTemp.Path(),
                                 {{"KELVUS_SIGROK", kDemo}, {"XDG_CONFIG_HOME", FTemp.PathOf("config")}});
    return program.Wait();
  }
  /// As Run, with KELVUS_SIGROK set to `config`.
  e2e::TExit RunWith(const std::vector<std::string>& arguments, const std::string& config) {
    std::filesystem::create_directories(FTemp.Path() / "config");
    e2e::TProgramProcess program(TARNWICK_PROGRAM, arguments, FTemp.Path(),
                                 {{"KELVUS_SIGROK", config},
                                  {"XDG_CONFIG_HOME", FTemp.PathOf("config")},
                                  // libsigrok's session-file driver leaks a name per channel.
                                  {"LSAN_OPTIONS", std::string("suppressions=") + SIGROK_LEAK_SUPPRESSIONS}});
    return program.Wait();
  }
  // Only the newline is stripped: a line that ends in CR LF keeps its \r. A file that cannot be
  // opened gives an empty vector, so callers assert the size before they index.
  std::vector<std::string> LogLines(const std::string& name) const {
    std::ifstream file(FTemp.Path() / name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  TTempFolder FTemp{"tarnwick-device-library"};
};

TEST_F(DeviceLibrary, logs_the_demo_device_through_the_sigrok_library) {
  const e2e::TExit exit = Run({"--device-library", "sigrok", "--headless", "--seconds", "3", "--range0", "0-5V",
                               "--range1", "+-10V", "--log", "run.csv"});
  ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
  const auto lines = LogLines("run.csv");
  // ASSERT, because lines[0] and lines.back() below need a log that is not empty.
  ASSERT_GT(lines.size(), 200000u);  // 3 s at 100,000 records per second, less the last delivery
  // The log's header holds the micro sign as the single byte B5, while standard output, checked at
  // the end, has it in UTF-8 as C2 B5.
  EXPECT_EQ(lines[0], "\"\xB5s\",\"A/D 0\",\"A/D 1\"\r");
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::istringstream line(lines[k]);
    std::string time, volts0;
    std::getline(line, time, ',');
    std::getline(line, volts0, ',');
    ASSERT_EQ(time, std::to_string(10 * (k - 1))) << k;
    ASSERT_EQ(volts0, "1.25") << k;
  }
  // The time the program reports must be that of the last record in the log, whatever moment the
  // run stopped at.
  const std::string last = lines.back().substr(0, lines.back().find(','));
  EXPECT_NE(exit.out.find("Stopped.\nAcquired to " + last + "\xC2\xB5s."), std::string::npos) << exit.out;
}

TEST_F(DeviceLibrary, a_session_file_is_replayed_whole_at_its_own_rate_and_its_end_is_a_whole_run) {
  // 4 s of the demo's two channels at 100 kHz. Stop comes after the file's
  // end (at once where the program stops when the library says it has
  // ended; else at --seconds, long enough for the sanitizers' builds, which
  // read the file slowly): paced by the clock, the replay neither overruns
  // the ring nor ends early, and the end of a file is no error.
  const e2e::TExit exit =
      RunWith({"--device-library", "sigrok", "--headless", "--seconds", "60", "--log", "replay.csv"},
              "session " + std::string(SIGROK_FIXTURES) + "/demo-4s-100kHz.sr");
  EXPECT_EQ(exit.status, 0) << exit.out << exit.err;
  // 4 s at 100,000 per second are 400,000 records; the last has index 399,999 and so the time
  // 3,999,990 µs. With the header the log has 400,001 lines.
  EXPECT_NE(exit.out.find("Stopped.\nAcquired to 3999990\xC2\xB5s."), std::string::npos) << exit.out;
  EXPECT_EQ(exit.out.find("I/O error"), std::string::npos) << exit.out;
  const auto lines = LogLines("replay.csv");
  ASSERT_EQ(lines.size(), 400001u);
  for (std::size_t k = 1; k < lines.size(); ++k)
    ASSERT_EQ(lines[k].substr(0, lines[k].find(',')), std::to_string(10 * (k - 1))) << k;
}

TEST_F(DeviceLibrary, a_session_file_that_cannot_be_read_names_the_systems_cause_and_the_file) {
  std::filesystem::create_directories(FTemp.Path() / "folder.sr");
  // The temporary stream closes the file at the end of this statement, before any run starts. As a
  // regular file used like a folder in plain.sr/run.sr, it brings about the third cause.
  std::ofstream(FTemp.Path() / "plain.sr") << "x";
  struct TCase {
    std::string file, cause;
  };
  // missing.sr is never created, folder.sr is a directory despite its extension, and the last path
  // leads through a regular file.
  const std::vector<TCase> cases = {{FTemp.PathOf("missing.sr"), "No such file or directory"},
                                    {FTemp.PathOf("folder.sr"), "Is a directory"},
                                    {FTemp.PathOf("plain.sr") + "/run.sr", "Not a directory"}};
  for (const TCase& c : cases) {
    const e2e::TExit exit = RunWith({"--device-library", "sigrok", "--list-devices"}, "session " + c.file);
    EXPECT_NE(exit.err.find("libkelvus (sigrok): session: Cannot open file " + c.file + ": " + c.cause + "\n"),
              std::string::npos)
        << exit.err;
  }
}

TEST_F(DeviceLibrary, a_session_file_whose_rate_cannot_be_is_named_and_start_fails_with_status_12) {
  const std::string file = std::string(SIGROK_FIXTURES) + "/rate-100THz.sr";
  const e2e::TExit exit =
      RunWith({"--device-library", "sigrok", "--headless", "--seconds", "1", "--no-log"}, "session " + file);
  // Two different numbers: 12 is what the library's start function returned, shown on standard
  // output, and 1 is the program's own exit status.
  EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
  EXPECT_NE(exit.out.find("Error 12 from ADC_BulkContinuousCallbackStart."), std::string::npos) << exit.out;
  EXPECT_NE(exit.err.find("libkelvus (sigrok): session file \"" + file +
                          "\": its sample rate (100000000000000 per second as libsigrok reads it)"),
            std::string::npos)
      << exit.err;
}

struct TUnfitting {
  const char* FSetting;
  const char* FQuoted;  // as standard error shows it
};

// DeviceLibrary already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UnfittingSetting : public DeviceLibrary, public testing::WithParamInterface<TUnfitting> {};

TEST_P(UnfittingSetting, is_named_when_the_device_is_scanned_before_any_start) {
  // The driver part is valid by itself, so the appended setting is the only thing to complain
  // about.
  const e2e::TExit exit =
      RunWith({"--device-library", "sigrok", "--headless", "--seconds", "1", "--no-log"},
              "driver demo:analog_channels=2:logic_channels=0; " + std::string(GetParam().FSetting));
  EXPECT_EQ(exit.status, 1) << exit.out << exit.err;
  // A setting noticed only at the start would show up here as an error from the start call.
  EXPECT_EQ(exit.out.find("Error 9"), std::string::npos) << exit.out;
  const std::string quoted = std::string("libkelvus (sigrok): KELVUS_SIGROK: \"") + GetParam().FQuoted + "\": ";
  EXPECT_NE(exit.err.find(quoted), std::string::npos) << exit.err;
  EXPECT_EQ(exit.err.find('\x1B'), std::string::npos) << "no control byte reaches the terminal";
  EXPECT_EQ(exit.err.find('\x07'), std::string::npos);
}

// In the last case ESC, BEL and the byte FF must each come out as four visible characters, \x1B,
// \x07 and \xFF, while the printable [5m between them stays as it is.
INSTANTIATE_TEST_SUITE_P(Settings, UnfittingSetting,
                         testing::Values(TUnfitting{"A0: pattern=nosuch", "A0: pattern=nosuch"},
                                         TUnfitting{"A9: amplitude=1", "A9: amplitude=1"},
                                         TUnfitting{"A0: pattern=\x1B[5m\x07\xFF", "A0: pattern=\\x1B[5m\\x07\\xFF"}));

// The order of the runs matters: each one without --device-library must repeat the choice of the
// run before it. KELVUS_SIGROK is set for all of them, so the last two also show that the variable
// alone does not select the sigrok library.
TEST_F(DeviceLibrary, lists_the_demo_device_and_remembers_the_choice) {
  const e2e::TExit sigrok = Run({"--device-library", "sigrok", "--list-devices"});
  EXPECT_EQ(sigrok.status, 0) << sigrok.err;
  EXPECT_EQ(sigrok.out, "[0] Demo device(8180)\n");
  EXPECT_EQ(Run({"--list-devices"}).out, sigrok.out);
  EXPECT_EQ(Run({"--device-library", "simulator", "--list-devices"}).out, "[0] Simulated DAQ(8180)\n");
  EXPECT_EQ(Run({"--list-devices"}).out, "[0] Simulated DAQ(8180)\n");
}

TEST_F(DeviceLibrary, a_headless_run_says_which_library_it_uses_and_why) {
  const std::string settings = "; its settings from KELVUS_SIGROK\n";
  const e2e::TExit given = Run({"--device-library", "sigrok", "--headless", "--seconds", "0.3", "--no-log"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.err, "tarnwick: using the device library sigrok, as --device-library says" + settings);
  // Relies on the run above having stored sigrok in the shared config folder. Standard error is
  // compared whole, so an additional line would fail the test too.
  const e2e::TExit stored = Run({"--headless", "--seconds", "0.3", "--no-log"});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.err,
            "tarnwick: using the device library sigrok, the choice stored beside the ranges (--device-library "
            "simulator goes back to the simulated device)" +
                settings);
  // The simulator goes without a word, as before.
  EXPECT_EQ(Run({"--device-library", "simulator", "--headless", "--seconds", "0.3", "--no-log"}).err, "");
}

TEST_F(DeviceLibrary, a_stored_library_that_is_gone_still_ends_an_unattended_run_with_status_1) {
  const std::string gone = FTemp.PathOf("gone/libmine.so");
  std::filesystem::create_directories(FTemp.Path() / "config" / "Orvanne");
  // Written by hand, because the choice has to name a library that was never there: the folder
  // "gone" is not created.
  std::ofstream(FTemp.Path() / "config" / "Orvanne" / "Tarnwick.reg", std::ios::binary)
      << "REGEDIT4\n\"DeviceLibrary\"=\"" << gone << "\"\n";
  // Ends before the cause, whose wording is left open.
  const std::string message = "tarnwick: the device library " + gone + " cannot be loaded: ";
  // The same settings file serves all three runs, so a failed run must leave the stored choice in
  // place for the next. The last set has neither --headless nor --list-devices and must still end
  // by itself.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--headless", "--seconds", "0.3", "--no-log"}, {"--list-devices"}, {"--seconds", "0.3", "--no-log"}}) {
    const e2e::TExit exit = Run(arguments);
    EXPECT_EQ(exit.status, 1) << arguments[0];
    // rfind with position 0 tests only the beginning of the text: the message has to come first,
    // and anything may follow.
    EXPECT_EQ(exit.err.rfind(message, 0), 0u) << exit.err;
    EXPECT_EQ(exit.out, "");
  }
}

// FMessage is the start of what follows "tarnwick: the device library " on standard error.
struct TUnusable {
  const char* FLibrary;
  const char* FMessage;
};

class UnusableLibrary : public DeviceLibrary, public testing::WithParamInterface<TUnusable> {};

TEST_P(UnusableLibrary, is_named_and_ends_the_program_with_status_1) {
  const e2e::TExit exit = Run({"--device-library", GetParam().FLibrary, "--list-devices"});
  EXPECT_EQ(exit.status, 1);
  EXPECT_EQ(exit.out, "");
  EXPECT_EQ(exit.err.rfind(std::string("tarnwick: the device library ") + GetParam().FMessage, 0), 0u) << exit.err;
}

// The two cases fail at different steps: the first file cannot be loaded at all, while libc loads
// and then fails the lookup of GetDevices. Only the second message is given up to its newline.
INSTANTIATE_TEST_SUITE_P(Libraries, UnusableLibrary,
                         testing::Values(TUnusable{"./missing.so", "./missing.so cannot be loaded: "},
                                         TUnusable{"libc.so.6", "libc.so.6 lacks the function GetDevices\n"}));

}  // namespace
