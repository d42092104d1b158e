// The program links libkelvus.so dynamically: a library with the same
// functions found first on LD_LIBRARY_PATH takes the simulator's place.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs the probe (linked like the program) with `environment` and returns its output.
std::string RunProbe(const std::string& environment) {
  const std::string command = "env -u LD_LIBRARY_PATH " + environment + " '" DEVICE_SCAN_PROBE "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run " + command;
  std::string output;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  const int status = pclose(pipe);
  if (status != 0) output += "exit status " + std::to_string(status);
  return output;
}

TEST(LibrarySubstitution, the_program_finds_the_simulator_through_its_runpath) {
  EXPECT_EQ(RunProbe("KELVUS_SIM='device 4 name=Sim'"), "[4] Sim(8180)\nDeviceIndex 4\n");
}

TEST(LibrarySubstitution, a_library_first_on_ld_library_path_takes_its_place) {
  EXPECT_EQ(RunProbe("KELVUS_SIM='device 4 name=Sim' LD_LIBRARY_PATH='" STANDIN_DIRECTORY "'"),
            "[3] Stand-in(8180)\n[6] (8180)\nDeviceIndex 3\n");
}

}  // namespace
