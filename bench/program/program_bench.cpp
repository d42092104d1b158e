// The whole program under load: headless runs against the simulator with its
// default signals, one per simulator rate, each logging to a file and with no
// log. For each it prints whether the run kept up (no overrun), the records
// logged per second, the processor time per second of acquisition and per
// million records, the run's wall time and the resident memory over the run.
// Where sigrok-cli is installed, its demo driver's two analog channels are
// logged to CSV in the same folder at the same rates, for comparison in the
// same table (per second of its whole run, since it makes every sample of
// the time asked for, however long that takes); and
// beside a large log, how fast `cat` copies it within the folder (the disk's
// own pace).
//
//   program_bench [--seconds S] [--folder DIR] [--repeat N] [RATE ...]
//
// RATE is records per second (up to 32000000) or "max" (a full buffer at
// every poll: the program's own ceiling; not run with sigrok-cli); each rate
// is measured N times. Defaults: 30 s, /tmp, once, and 1000 100000 1000000
// 10000000. Runs at 10,000,000 records
// per second and above start on a quiet disk. Not run by the test suite.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TProcessResult {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  std::vector<long> rssKiB;  // sampled every 250 ms
};

/// One run: a program at a rate, logging to a file or not.
struct TRun {
  std::string program;  // "tarnwick" or "sigrok-cli"
  std::string rate;
  bool logged;
};

/// What a run gave.
struct TOutcome {
  std::string result;   // "kept up", "FELL BEHIND", or "-" where it cannot tell
  double records = -1;  // logged records; -1 without a log
  std::uint64_t bytes = 0;
  TProcessResult process;
  std::string status;  // the program's standard output, when it fell behind
};

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

/// Runs argv in folder with stdout to outPath (and the environment plus
/// `extra`), sampling its memory, until it ends.
TProcessResult RunProcess(std::vector<std::string> argv, const fs::path& folder, const fs::path& outPath,
                          const std::vector<std::string>& extra) {
  std::vector<std::string> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (!entry.starts_with("KELVUS_SIM=") && !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY="))
      envp.push_back(entry);
  }
  envp.insert(envp.end(), extra.begin(), extra.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  TProcessResult result;
  if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return result;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  for (;;) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    result.rssKiB.push_back(ResidentKiB(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6 +
                      static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  return result;
}

std::uint64_t CountLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 23);
  std::uint64_t lines = 0;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    const char* p = block.data();
    const char* end = p + in.gcount();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
      ++lines;
      ++p;
    }
  }
  return lines;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Memory after the start-up (the first two seconds): lowest and highest,
/// and where it stood at each quarter of the run, to show whether it grows.
std::string MemoryFigures(const std::vector<long>& samples) {
  const std::size_t skip = std::min<std::size_t>(8, samples.size());
  std::vector<long> steady(samples.begin() + static_cast<long>(skip), samples.end());
  steady.erase(std::remove(steady.begin(), steady.end(), -1L), steady.end());
  if (steady.empty()) return "RSS n/a";
  const auto [low, high] = std::minmax_element(steady.begin(), steady.end());
  char text[160];
  const auto mib = [](long kib) { return static_cast<double>(kib) / 1024.0; };
  const auto quarter = [&](std::size_t q) { return mib(steady[(steady.size() - 1) * q / 4]); };
  std::snprintf(text, sizeof text, "RSS %.1f-%.1f MiB (at each quarter %.1f %.1f %.1f %.1f)", mib(*low), mib(*high),
                quarter(1), quarter(2), quarter(3), quarter(4));
  return text;
}

/// Lines of a sigrok-cli CSV file that hold a sample: numbers and commas.
std::uint64_t CountSampleLines(const fs::path& path) {
  std::ifstream in(path);
  std::uint64_t lines = 0;
  for (std::string line; std::getline(in, line);) {
    lines += !line.empty() && line.find(',') != std::string::npos &&
             line.find_first_not_of("0123456789.,-+eE") == std::string::npos;
  }
  return lines;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

TOutcome RunTarnwick(const TRun& run, const TBenchOptions& options, const fs::path& folder, const fs::path& tarnwick) {
  const std::string simulation = run.rate == "max" ? "rate 32000000; rate max" : "rate " + run.rate;
  std::vector<std::string> argv = {tarnwick.string(), "--headless", "--seconds", SecondsText(options.seconds)};
  if (run.logged) {
    argv.insert(argv.end(), {"--log", "bench.csv"});
  } else {
    argv.push_back("--no-log");
  }
  TOutcome outcome;
  outcome.process = RunProcess(argv, folder, folder / "status.txt",
                               {"KELVUS_SIM=" + simulation, "XDG_CONFIG_HOME=" + (folder / "config").string()});
  const std::string status = ReadFile(folder / "status.txt");
  const bool keptUp = outcome.process.status == 0 && status.find("Stopped.") != std::string::npos;
  outcome.result = keptUp ? "kept up" : "FELL BEHIND";
  if (!keptUp) outcome.status = status;
  const fs::path log = folder / "bench.csv";
  if (run.logged && fs::exists(log)) {
    outcome.bytes = fs::file_size(log);
    outcome.records = outcome.bytes > 0 ? static_cast<double>(CountLines(log) - 1) : 0;
  }
  return outcome;
}

TOutcome RunSigrok(const TRun& run, const TBenchOptions& options, const fs::path& folder) {
  const auto ms = static_cast<long long>(options.seconds * 1000);
  TOutcome outcome;
  outcome.process =
      RunProcess({"sigrok-cli", "--driver", "demo:analog_channels=2:logic_channels=0", "--config",
                  "samplerate=" + run.rate, "--time", std::to_string(ms), "-O", "csv", "-o", "sigrok.csv"},
                 folder, folder / "status.txt", {});
  outcome.result = outcome.process.status == 0 ? "-" : "FAILED";
  const fs::path log = folder / "sigrok.csv";
  if (fs::exists(log)) {
    outcome.bytes = fs::file_size(log);
    outcome.records = static_cast<double>(CountSampleLines(log));
  }
  return outcome;
}

void PrintOutcome(const TRun& run, const TOutcome& outcome, const TBenchOptions& options) {
  const double cpu = outcome.process.cpuSeconds;
  // sigrok-cli makes every sample of the time asked for, however long that
  // takes: its figures are per second of its whole run.
  const double seconds = run.program == "tarnwick" ? options.seconds : outcome.process.wallSeconds;
  char records[48] = "-", perMillion[48] = "-";
  if (outcome.records >= 0) {
    std::snprintf(records, sizeof records, "%.3f M", outcome.records / seconds / 1e6);
    if (outcome.records > 0) std::snprintf(perMillion, sizeof perMillion, "%.3f s", cpu / (outcome.records / 1e6));
  }
  std::printf("%-10s  %-10s  %-5s  %-11s  %11s  %7.3f  %10s  %6.1f s  %s\n", run.rate.c_str(), run.program.c_str(),
              run.logged ? "file" : "none", outcome.result.c_str(), records, cpu / seconds, perMillion,
              outcome.process.wallSeconds, MemoryFigures(outcome.process.rssKiB).c_str());
  if (!outcome.status.empty()) std::printf("    status: %s", outcome.status.c_str());
  std::fflush(stdout);
}

/// How fast `cat` copies the log within its folder, when there is room.
void CompareWithCat(const fs::path& folder, const std::string& name, const TOutcome& outcome) {
  struct statvfs disk {};
  statvfs(folder.c_str(), &disk);
  const double freeBytes = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
  const auto bytes = static_cast<double>(outcome.bytes);
  // Large enough to tell, room for the copy, and plenty left for everyone else.
  if (outcome.bytes < 100'000'000 || freeBytes < 2.0 * bytes + 10e9) return;
  const TProcessResult copy = RunProcess({"cat", name}, folder, folder / "copy.csv", {});
  std::printf("    cat of the same %.2f GB file in that folder: %.2f s, %.1f MB/s = %.2f M records/s\n", bytes / 1e9,
              copy.wallSeconds, bytes / copy.wallSeconds / 1e6, outcome.records / copy.wallSeconds / 1e6);
  fs::remove(folder / "copy.csv");
}

void Measure(const TRun& run, const TBenchOptions& options, const fs::path& tarnwick) {
  const fs::path folder = options.folder / ("tarnwick-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  // A fast run starts on a quiet machine, not while the last one's gigabytes
  // are still being written, discarded or handed back to the host (a run
  // started within seconds of freeing 25 GB of cache can fall behind at once).
  sync();
  const bool fast = run.rate == "max" || std::stod(run.rate) >= 1e7;
  std::this_thread::sleep_for(std::chrono::seconds(fast ? 20 : 1));
  fs::create_directories(folder / "config");
  const TOutcome outcome =
      run.program == "tarnwick" ? RunTarnwick(run, options, folder, tarnwick) : RunSigrok(run, options, folder);
  PrintOutcome(run, outcome, options);
  if (run.logged) CompareWithCat(folder, run.program == "tarnwick" ? "bench.csv" : "sigrok.csv", outcome);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options =
      ParseBenchOptions(argc, argv, {.seconds = 30, .rates = {"1000", "100000", "1000000", "10000000"}});
  const bool sigrok = OnPath("sigrok-cli");
  std::printf("%g s runs in %s: tarnwick --headless against the simulator's default signals%s\n", options.seconds,
              options.folder.c_str(),
              sigrok ? "; sigrok-cli's demo driver, two analog channels, CSV" : " (sigrok-cli is not installed)");
  std::printf("%-10s  %-10s  %-5s  %-11s  %11s  %7s  %10s  %8s  %s\n", "rate", "program", "log", "result", "records/s",
              "CPU s/s", "CPU per M", "wall", "memory");
  for (const std::string& rate : options.rates) {
    for (int i = 0; i < options.repeat; ++i) {
      for (const bool logged : {true, false}) Measure({"tarnwick", rate, logged}, options, TARNWICK_PROGRAM);
      if (sigrok && rate != "max") Measure({"sigrok-cli", rate, true}, options, TARNWICK_PROGRAM);
    }
  }
  return 0;
}
