// How long the sigrok library takes to start and to stop an acquisition of
// libsigrok's demo device at high rates, and the memory it takes: the ring
// is bounded and its pages are not touched at Start. Each run is a child
// process of its own, so that its peak memory is its own:
//   library   the eight functions called directly: ADC_BulkContinuousCallbackStart
//             and ADC_BulkContinuousEnd timed, the ring drained for S seconds
//   program   tarnwick --device-library sigrok --headless --no-log --seconds S:
//             its whole run, less S
//
//   sigrok_start_stop_bench [--seconds S] [--repeat N] [RATE ...]
//
// Defaults: 3 s, once, 100000000. Not run by the test suite.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/program/child_process.h"
#include "device/kelvus.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct TLibraryRun {
  double startSeconds = 0;
  double stopSeconds = 0;
  double records = 0;
  std::uint32_t startStatus = 0;
  std::uint32_t ioStatus = 0;
  double endedAfter = 0;  // seconds until ADC_GetBuf said the acquisition had ended, 0: it did not
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Config(std::uint64_t rate) {
  return "driver demo:analog_channels=2:logic_channels=0; rate " + std::to_string(rate);
}

// In the child: the library's calls as the program makes them.
TLibraryRun RunLibrary(std::uint64_t rate, double seconds) {
  setenv("KELVUS_SIGROK", Config(rate).c_str(), 1);
  TLibraryRun run;
  if (GetDevices() != 1) return run;
  const std::uint8_t codes[2] = {1, 1};
  std::uint32_t size = 2;
  ADC_SetConfig(0, codes, &size);
  const auto started = Clock::now();
  run.startStatus = ADC_BulkContinuousCallbackStart(0, 0x100000, 64, 0, nullptr);
  run.startSeconds = Since(started);
  if (run.startStatus != 0) return run;
  const auto running = Clock::now();
  while (Since(running) < seconds) {
    const std::uint8_t* buffer = nullptr;
    std::uint32_t count = 0;
    const std::uint32_t status = ADC_GetBuf(0, &buffer, &count, 0, 0, 0);
    if (status == 11 && run.endedAfter == 0) run.endedAfter = Since(running);
    if (buffer) run.records += count / 8.0;
    if (!buffer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto stopping = Clock::now();
  ADC_BulkContinuousEnd(0, &run.ioStatus);
  run.stopSeconds = Since(stopping);
  return run;
}

double PeakMiB(const rusage& usage) { return static_cast<double>(usage.ru_maxrss) / 1024; }

void LibraryRow(std::uint64_t rate, double seconds) {
  int pipe[2];
  if (::pipe(pipe) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe[0]);
    const TLibraryRun run = RunLibrary(rate, seconds);
    (void)!write(pipe[1], &run, sizeof run);
    _exit(0);
  }
  close(pipe[1]);
  TLibraryRun run;
  const bool read = ::read(pipe[0], &run, sizeof run) == sizeof run;
  close(pipe[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!read) {
    std::printf("%12llu  library   the run failed\n", static_cast<unsigned long long>(rate));
    return;
  }
  std::printf("%12llu  library   start %7.3f s (status %u)  stop %7.3f s  I/O status %u  %12.0f records",
              static_cast<unsigned long long>(rate), run.startSeconds, run.startStatus, run.stopSeconds, run.ioStatus,
              run.records);
  if (run.endedAfter > 0) std::printf(" (ended after %.2f s)", run.endedAfter);
  std::printf("  peak %7.1f MiB\n", PeakMiB(usage));
  std::fflush(stdout);
}

void ProgramRow(std::uint64_t rate, double seconds) {
  std::vector<std::string> argv = {TARNWICK_PROGRAM, "--device-library",     "sigrok", "--headless", "--no-log",
                                   "--seconds",      std::to_string(seconds)};
  std::vector<std::string> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (!std::string(*e).starts_with("KELVUS_SIGROK=") && !std::string(*e).starts_with("XDG_CONFIG_HOME="))
      envp.emplace_back(*e);
  envp.push_back("KELVUS_SIGROK=" + Config(rate));
  envp.push_back("XDG_CONFIG_HOME=/tmp/sigrok-start-stop-bench");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/tmp/sigrok-start-stop-bench.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto started = Clock::now();
  const int error =
      posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  std::printf("%12llu  program   whole run %7.3f s, %.3f s beyond --seconds  exit status %d  peak %7.1f MiB\n",
              static_cast<unsigned long long>(rate), Since(started), Since(started) - seconds,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, PeakMiB(usage));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const TBenchOptions options = ParseBenchOptions(argc, argv, {3, "/tmp", 1, {"100000000"}});
  for (const std::string& text : options.rates) {
    const std::uint64_t rate = std::stoull(text);
    for (int i = 0; i < options.repeat; ++i) {
      LibraryRow(rate, options.seconds);
      ProgramRow(rate, options.seconds);
    }
  }
  return 0;
}
