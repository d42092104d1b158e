// The program logging libsigrok's demo device through the sigrok library,
// side by side with sigrok-cli -O csv on the same device at the same rates,
// and with the demo driver alone (in this process, every sample dropped):
// records per second, whether the program kept up (no overrun), and the
// processor time per second of acquisition and per record.
//
//   sigrok_bench [--seconds S] [--folder DIR] [--repeat N] [RATE ...]
//
// RATE is samples per second per channel. Defaults: 30 s, /tmp, once, and
// 100000 1000000 10000000. Not run by the test suite.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/program/child_process.h"
#include "bench/sigrok/demo_alone.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "demo:analog_channels=2:logic_channels=0";

struct TRow {
  std::string what;
  std::string result;  // kept up, FELL BEHIND, or what the run said
  double records = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

/// Runs argv in folder, standard output to outPath, with `extra` added to
/// the environment; its exit status, wall and processor time.
TRow RunProcess(std::vector<std::string> argv, const fs::path& folder, const fs::path& outPath,
                const std::vector<std::string>& extra) {
  std::vector<std::string> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string(*e).starts_with("KELVUS_SIGROK=")) envp.emplace_back(*e);
  envp.insert(envp.end(), extra.begin(), extra.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TRow row;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int error =
      posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return {argv[0], "cannot start"};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  row.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  row.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  row.result = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "failed";
  return row;
}

/// Lines of a CSV file that hold a sample: numbers and commas only.
double SampleLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  double lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines += !line.empty() && line.find(',') != std::string::npos &&
             line.find_first_not_of("0123456789.,-+eE") == std::string::npos;
  }
  return lines;
}

TRow Tarnwick(std::uint64_t rate, const TBenchOptions& options, bool logged) {
  std::vector<std::string> argv = {TARNWICK_PROGRAM,
                                   "--device-library",
                                   "sigrok",
                                   "--headless",
                                   "--quiet",
                                   "--seconds",
                                   std::to_string(options.seconds)};
  if (logged)
    argv.insert(argv.end(), {"--log", "bench.csv"});
  else
    argv.push_back("--no-log");
  fs::remove(options.folder / "bench.csv");
  const std::string config = "KELVUS_SIGROK=driver " + std::string(kDemo) + "; rate " + std::to_string(rate);
  TRow row = RunProcess(argv, options.folder, options.folder / "status.txt",
                        {config, "XDG_CONFIG_HOME=" + (options.folder / "config").string()});
  row.what = logged ? "tarnwick, sigrok library, CSV" : "tarnwick, sigrok library, no log";
  // A run that overran ends with an error, and exit status 3.
  row.result = row.result == "ok" ? "kept up" : "FELL BEHIND";
  row.records = logged ? SampleLines(options.folder / "bench.csv") : static_cast<double>(rate) * options.seconds;
  fs::remove(options.folder / "bench.csv");
  return row;
}

TRow SigrokCli(std::uint64_t rate, const TBenchOptions& options) {
  const fs::path csv = options.folder / "bench-cli.csv";
  TRow row = RunProcess({"sigrok-cli", "--driver", kDemo, "--config", "samplerate=" + std::to_string(rate), "--time",
                         std::to_string(static_cast<long>(options.seconds * 1000)), "-O", "csv", "-o", csv.string()},
                        options.folder, options.folder / "cli-status.txt", {});
  row.what = "sigrok-cli -O csv";
  row.records = SampleLines(csv);
  // It makes every sample of the time asked for, however long that takes.
  row.result = row.wallSeconds < options.seconds * 1.1 ? "kept up" : "took longer";
  fs::remove(csv);
  return row;
}

TRow DemoAlone(std::uint64_t rate, const TBenchOptions& options) {
  const TDemoAlone demo = RunDemoAlone(rate, options.seconds);
  const bool keptUp = static_cast<double>(demo.samples) >= 0.95 * static_cast<double>(rate) * options.seconds;
  return {"demo driver alone", keptUp ? "kept up" : "fell short", static_cast<double>(demo.samples), demo.wallSeconds,
          demo.cpuSeconds};
}

void Print(std::uint64_t rate, const TRow& row) {
  const double perRecordNs = row.records > 0 ? row.cpuSeconds / row.records * 1e9 : 0;
  std::printf("%10llu  %-34s %-12s %12.0f %12.0f %8.1f %%  %8.1f ns\n", static_cast<unsigned long long>(rate),
              row.what.c_str(), row.result.c_str(), row.records, row.records / row.wallSeconds,
              100 * row.cpuSeconds / row.wallSeconds, perRecordNs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options = ParseBenchOptions(argc, argv, {30, "/tmp", 1, {"100000", "1000000", "10000000"}});
  fs::create_directories(options.folder / "config");
  std::printf("%10s  %-34s %-12s %12s %12s %10s  %11s\n", "rate", "run", "result", "records", "records/s", "CPU",
              "CPU/record");
  for (const std::string& text : options.rates) {
    const std::uint64_t rate = std::stoull(text);
    for (int i = 0; i < options.repeat; ++i) {
      Print(rate, DemoAlone(rate, options));
      Print(rate, Tarnwick(rate, options, false));
      Print(rate, Tarnwick(rate, options, true));
      Print(rate, SigrokCli(rate, options));
    }
  }
}
