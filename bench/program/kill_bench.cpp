// What a crash loses: headless runs logging to a file, killed with SIGKILL
// after a while, one per simulator rate. For each run it prints the records
// in the file and an estimate of those the device had made by the kill but
// that never reached the file (still in the device's ring or queued for the
// writer): the run's time from "Started." to the kill, times the rate, less
// the records in the file. "Started." is seen a little after the device
// starts, so the estimate errs low by the rate times that delay (about a
// millisecond). It also tells whether the file ended inside a line.
//
//   kill_bench [--seconds S] [--folder DIR] [--repeat N] [RATE ...]
//
// Defaults: 3 s, /tmp, 3 runs, 100000 10000000. Both inputs are constant.
// Not run by the test suite.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TKilledRun {
  double seconds = 0;  // from "Started." to the kill
  std::uint64_t records = 0;
  bool cutLine = false;
};

/// Reads the program's standard output until "Started." (false if it ends first).
bool WaitForStarted(int fd) {
  std::string out;
  char buffer[256];
  while (out.find("Started.\n") == std::string::npos) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

/// Data lines in the file, and whether it ends inside one.
void CountRecords(const fs::path& path, TKilledRun& run) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 22);
  std::uint64_t lines = 0;
  char last = '\n';
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    const auto count = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < count; ++i) lines += buffer[i] == '\n';
    last = buffer[count - 1];
  }
  run.records = lines > 0 ? lines - 1 : 0;  // the header
  run.cutLine = last != '\n';
}

TKilledRun KillRun(const TBenchOptions& options, const std::string& rate) {
  const fs::path log = options.folder / "tarnwick-kill-bench.csv";
  fs::remove(log);
  std::vector<std::string> argv{TARNWICK_PROGRAM, "--headless", "--log", log.string()};
  std::vector<std::string> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "KELVUS_SIM=", 11) != 0) envp.emplace_back(*entry);
  }
  envp.push_back("KELVUS_SIM=rate " + rate + "; signal0 dc 1; signal1 dc 2");
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (error != 0) throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(error));
  TKilledRun run;
  if (WaitForStarted(out[0])) {
    const Clock::time_point started = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    kill(pid, SIGKILL);
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  }
  waitpid(pid, nullptr, 0);
  close(out[0]);
  CountRecords(log, run);
  fs::remove(log);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options =
      ParseBenchOptions(argc, argv, {.seconds = 3, .repeat = 3, .rates = {"100000", "10000000"}});
  std::printf("%12s %8s %14s %14s %10s %9s\n", "rate", "seconds", "records", "lost (est.)", "lost ms", "cut line");
  for (const std::string& rate : options.rates) {
    const double perSecond = std::stod(rate);
    for (int i = 0; i < options.repeat; ++i) {
      const TKilledRun run = KillRun(options, rate);
      const double lost = run.seconds * perSecond - static_cast<double>(run.records);
      std::printf("%12s %8.3f %14llu %14.0f %10.1f %9s\n", rate.c_str(), run.seconds,
                  static_cast<unsigned long long>(run.records), lost, lost / perSecond * 1000,
                  run.cutLine ? "yes" : "no");
      std::fflush(stdout);
    }
  }
}
