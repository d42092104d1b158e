// The whole program under load: headless runs logging to a file, one per
// simulator rate. For each it prints whether the run kept up (no overrun),
// the records logged per second, the processor time per million records,
// the resident memory over the run, and, side by side, how fast `cat`
// copies the same log file within the same folder (the disk's own pace).
//
//   program_bench [--seconds S] [--folder DIR] [--dc] [RATE ...]
//
// RATE is records per second (up to 32000000) or "max" (a full buffer at
// every poll: the program's own ceiling). Defaults: 30 s, /tmp, and
// 10000000 20000000 32000000 max. The simulator computes its signals on the
// program's main thread, inside ADC_GetBuf, which a real device does not;
// --dc makes both inputs constant, so that the figures are the program's
// own. Not run by the test suite.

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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TOptions {
  double seconds = 30;
  fs::path folder = "/tmp";
  bool dc = false;
  std::vector<std::string> rates;
};

struct TProcessResult {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  std::vector<long> rssKiB;  // sampled every 250 ms
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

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
  result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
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
  const auto quarter = [&steady](std::size_t q) { return steady[(steady.size() - 1) * q / 4] / 1024.0; };
  std::snprintf(text, sizeof text, "RSS %.1f-%.1f MiB (at each quarter %.1f %.1f %.1f %.1f)", *low / 1024.0,
                *high / 1024.0, quarter(1), quarter(2), quarter(3), quarter(4));
  return text;
}

void MeasureRate(const std::string& rate, const TOptions& options, const fs::path& tarnwick) {
  const fs::path folder = options.folder / ("tarnwick-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  // Each run starts on a quiet machine, not while the last one's gigabytes
  // are still being written, discarded or handed back to the host (a run
  // started within seconds of freeing 25 GB of cache can fall behind at once).
  sync();
  std::this_thread::sleep_for(std::chrono::seconds(20));
  fs::create_directories(folder / "config");
  std::string simulation = rate == "max" ? "rate 32000000; rate max" : "rate " + rate;
  if (options.dc) simulation += "; signal0 dc 1; signal1 dc 2";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", options.seconds);
  const TProcessResult run =
      RunProcess({tarnwick.string(), "--headless", "--seconds", seconds, "--log", "bench.csv"}, folder,
                 folder / "status.txt", {"KELVUS_SIM=" + simulation, "XDG_CONFIG_HOME=" + (folder / "config").string()});
  const std::string status = ReadFile(folder / "status.txt");
  const fs::path log = folder / "bench.csv";
  const std::uint64_t bytes = fs::exists(log) ? fs::file_size(log) : 0;
  const std::uint64_t records = bytes > 0 ? CountLines(log) - 1 : 0;
  const bool kept_up = run.status == 0 && status.find("Stopped.") != std::string::npos;
  std::printf("rate %-9s %s  %llu records, %.2f M records/s, %.1f MB/s, CPU %.2f s (%.3f s per M records), %s\n",
              rate.c_str(), kept_up ? "kept up    " : "FELL BEHIND", static_cast<unsigned long long>(records),
              records / options.seconds / 1e6, bytes / options.seconds / 1e6, run.cpuSeconds,
              records > 0 ? run.cpuSeconds / (records / 1e6) : 0.0, MemoryFigures(run.rssKiB).c_str());
  if (!kept_up) std::printf("    status: %s", status.c_str());

  struct statvfs disk{};
  statvfs(folder.c_str(), &disk);
  const double freeBytes = static_cast<double>(disk.f_bavail) * disk.f_frsize;
  // Room for the copy, and plenty left for everyone else on the disk.
  if (bytes > 0 && freeBytes > 2.0 * bytes + 10e9) {
    const TProcessResult copy = RunProcess({"cat", "bench.csv"}, folder, folder / "copy.csv", {});
    std::printf("    cat of the same %.2f GB file in that folder: %.2f s, %.1f MB/s = %.2f M records/s\n", bytes / 1e9,
                copy.wallSeconds, bytes / copy.wallSeconds / 1e6, records / copy.wallSeconds / 1e6);
  } else if (bytes > 0) {
    std::printf("    cat skipped: too little free space for a copy\n");
  }
  std::fflush(stdout);
  fs::remove_all(folder);
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      options.seconds = std::stod(argv[++i]);
    } else if (argument == "--dc") {
      options.dc = true;
    } else if (argument == "--folder" && i + 1 < argc) {
      options.folder = argv[++i];
    } else {
      options.rates.push_back(argument);
    }
  }
  if (options.rates.empty()) options.rates = {"10000000", "20000000", "32000000", "max"};
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  std::printf("tarnwick --headless --seconds %g --log <%s>/bench.csv, one run per simulator rate%s\n",
              options.seconds, options.folder.c_str(), options.dc ? ", constant inputs" : "");
  for (const std::string& rate : options.rates) MeasureRate(rate, options, TARNWICK_PROGRAM);
  return 0;
}
