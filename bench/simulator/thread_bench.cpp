// The library's own thread at work, through libkelvus.so's functions: the
// processor time it takes per second of acquisition at each rate (the
// program's side polls every millisecond and takes what is ready), and under
// `rate max` how many records per second it hands over to a program that
// only fetches. The default signals (a sine and a triangle) unless
// --signals gives statements for them.
//
//   bench_simulator_thread [--seconds S] [--signals "signal0 ...; signal1 ..."] [RATE|max ...]

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/kelvus.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Processor time of the library's device thread so far, in seconds.
double DeviceThreadSeconds() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "kelvus device") continue;
    double runtimeNs = 0;
    std::ifstream(task.path() / "schedstat") >> runtimeNs;
    return runtimeNs / 1e9;
  }
  return 0;
}

double ThisThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Measure(const std::string& rate, const std::string& signals, double seconds) {
  const bool max = rate == "max";
  const std::string simulation = (max ? "rate max" : "rate " + rate) + (signals.empty() ? "" : "; " + signals);
  setenv("KELVUS_SIM", simulation.c_str(), 1);
  if (ADC_BulkContinuousCallbackStart(0, 0x100000, 64, 0, nullptr) != 0) {
    std::printf("%-10s cannot start\n", rate.c_str());
    return;
  }
  const double deviceBefore = DeviceThreadSeconds(), pollerBefore = ThisThreadSeconds();
  const auto start = Clock::now();
  std::uint64_t bytes = 0;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    const std::uint8_t* buffer = nullptr;
    std::uint32_t count = 0;
    while (ADC_GetBuf(0, &buffer, &count, 0, 0, 0) == 0 && buffer != nullptr) {
      bytes += count;
      if (max && Clock::now() - start >= std::chrono::duration<double>(seconds)) break;
    }
    // A poll every millisecond, or every 100 µs where the ring (64 buffers
    // of 2,048 records) lasts less than 20 ms.
    if (!max) std::this_thread::sleep_for(std::chrono::microseconds(std::stod(rate) > 6e6 ? 100 : 1000));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double device = DeviceThreadSeconds() - deviceBefore, poller = ThisThreadSeconds() - pollerBefore;
  std::uint32_t io = 0;
  ADC_BulkContinuousEnd(0, &io);
  const auto records = static_cast<double>(bytes / 8);
  std::printf(
      "%-10s %s  %7.3f M records/s handed over, device thread %6.2f %% of a core (%.1f ns per record), "
      "polling thread %5.1f %%\n",
      rate.c_str(), io == 0 ? "kept up    " : "OVERRAN    ", records / elapsed / 1e6, 100 * device / elapsed,
      bytes > 0 ? device / (static_cast<double>(bytes) / 8.0) * 1e9 : 0.0, 100 * poller / elapsed);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  std::string signals;
  std::vector<std::string> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::stod(argv[++i]);
    } else if (argument == "--signals" && i + 1 < argc) {
      signals = argv[++i];
    } else {
      rates.push_back(argument);
    }
  }
  if (rates.empty()) rates = {"1000", "100000", "1000000", "10000000", "32000000", "max"};
  std::printf("libkelvus.so's device thread, %g s per rate, %s\n", seconds,
              signals.empty() ? "default signals" : signals.c_str());
  for (const std::string& rate : rates) Measure(rate, signals, seconds);
  return 0;
}
