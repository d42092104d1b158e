#pragma once
// The fixture of the end-to-end tests: the real program in a folder of its
// own, with the simulated device and a settings folder of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/e2e/simulated_log.h"
#include "tests/support/temp_folder.h"

namespace e2e {

namespace fs = std::filesystem;

inline const std::string kHeader = "\"\xB5s\",\"A/D 0\",\"A/D 1\"\r\n";

/// The status lines of an acquisition that started and stopped cleanly, up
/// to the timestamp of the last line (UTF-8).
inline const std::string kCleanRun = "Starting\xE2\x80\xA6\nStarted.\nStopping\xE2\x80\xA6\nStopped.\nAcquired to ";

/// The end of the last status line.
inline std::string Microseconds(std::uint32_t timestamp) { return std::to_string(timestamp) + "\xC2\xB5s.\n"; }

/// A log of the default simulation holds its records from the first, whole,
/// and the status lines end with its last timestamp.
inline void ExpectCleanRunLogged(const fs::path& file, const std::string& out) {
  const TLogCheck log = CheckSimulatedLog(file, "", {1, 1});
  EXPECT_EQ(log.problem, "");
  EXPECT_GT(log.records, 0u);
  EXPECT_EQ(out, kCleanRun + Microseconds(log.lastTimestamp));
}

class Program : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(FFolder / "config"); }

  std::map<std::string, std::string> Environment(const std::string& simulation) const {
    return {{"KELVUS_SIM", simulation}, {"XDG_CONFIG_HOME", (FFolder / "config").string()}};
  }

  /// The program, or with `program` another one (a shell that runs it).
  std::unique_ptr<TProgramProcess> Start(const std::vector<std::string>& arguments, const std::string& simulation = "",
                                         std::map<std::string, std::string> extra = {},
                                         const std::string& program = TARNWICK_PROGRAM) {
    auto environment = Environment(simulation);
    environment.insert(extra.begin(), extra.end());
    return std::make_unique<TProgramProcess>(program, arguments, FFolder, environment);
  }

  TExit Run(const std::vector<std::string>& arguments, const std::string& simulation = "") {
    return Start(arguments, simulation)->Wait();
  }

  TTempFolder FTemp{"tarnwick-e2e"};
  const fs::path& FFolder = FTemp.Path();
};

inline std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

}  // namespace e2e
