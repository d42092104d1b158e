#pragma once
// What the whole-program benchmarks share: their options, and starting the
// program as a child.

#include <filesystem>
#include <string>
#include <vector>

/// [--seconds S] [--folder DIR] [--repeat N] [RATE ...]: S seconds a run, in
/// DIR, each rate N times.
struct TBenchOptions {
  double seconds = 0;
  std::filesystem::path folder = "/tmp";
  int repeat = 1;
  std::vector<std::string> rates;
};

/// The command line's options over the defaults given.
inline TBenchOptions ParseBenchOptions(int argc, char** argv, TBenchOptions options) {
  std::vector<std::string> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      options.seconds = std::stod(argv[++i]);
    } else if (argument == "--folder" && i + 1 < argc) {
      options.folder = argv[++i];
    } else if (argument == "--repeat" && i + 1 < argc) {
      options.repeat = std::stoi(argv[++i]);
    } else {
      rates.push_back(argument);
    }
  }
  if (!rates.empty()) options.rates = rates;
  return options;
}

/// The argv of posix_spawn for strings, which must outlive it.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
