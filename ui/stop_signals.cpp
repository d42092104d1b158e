#include "ui/stop_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "logwriter/log_thread.h"
#include "platform/framework/exceptions.h"
#include "platform/os/console.h"

namespace {

constexpr auto kReportInterval = std::chrono::seconds(1);

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockStopSignals() {
  const sigset_t set = StopSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TStopSignals::TStopSignals() {
  const sigset_t set = StopSignalSet();
  FSignalFd = signalfd(-1, &set, SFD_CLOEXEC);
  if (FSignalFd < 0) throw EWin32Error("Cannot watch the stop signals", errno);
  FStopFd = eventfd(0, EFD_CLOEXEC);
  if (FStopFd < 0) {
    const int error = errno;
    close(FSignalFd);
    throw EWin32Error("Cannot watch the stop signals", error);
  }
  FWatcher = std::thread([this] { Watch(); });
}

TStopSignals::~TStopSignals() {
  StopWatching();
  close(FStopFd);
  close(FSignalFd);
}

void TStopSignals::Attach(std::function<void()> stop) {
  std::lock_guard lock(FStopLock);
  FStop = std::move(stop);
}

void TStopSignals::StopWatching() {
  if (!FWatcher.joinable()) return;
  const std::uint64_t one = 1;
  while (write(FStopFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  FWatcher.join();
}

void TStopSignals::Watch() {
  pollfd fds[2] = {{FSignalFd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, PollTimeout()) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo info;
    if (fds[0].revents != 0 && read(FSignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      Take(static_cast<int>(info.ssi_signo), info.ssi_pid);
    }
    if (FStage.load() == TStage::Stopping && Clock::now() >= FNextReport) ReportDrain();
  }
}

namespace {

/// Nothing to stop yet: the signal's own action, as if none were watched.
[[noreturn]] void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

/// Whether this SIGINT repeats the last one: the same sender, at once.
bool TStopSignals::SamePress(int signal, std::uint32_t sender) {
  if (signal != SIGINT) return false;
  const Clock::time_point now = Clock::now();
  const bool same = FLastInterrupt != Clock::time_point{} && sender == FLastSender && now - FLastInterrupt < kSamePress;
  FLastSender = sender;
  FLastInterrupt = now;
  return same;
}

void TStopSignals::Take(int signal, std::uint32_t sender) {
  if (SamePress(signal, sender)) return;
  switch (FStage.load()) {
    case TStage::Acquiring: {
      // Told under the lock: once Attach() has replaced it, it is told no more.
      std::lock_guard lock(FStopLock);
      if (!FStop) EndBySignal(signal);
      FStage = TStage::Stopping;
      FNextReport = Clock::now() + kReportInterval;
      FStop();
      return;
    }
    case TStage::Stopping:
      // Asked again while Stop drains: Ctrl-C gives up the rest; a repeated
      // SIGTERM or SIGHUP is only the same request once more.
      if (signal != SIGINT) return;
      FStage = TStage::Abandoned;
      FAbandoned = AbandonLogWriters() > 0;
      return;
    case TStage::Abandoned:
      // Whatever still holds Stop up, a third Ctrl-C does not wait for it.
      if (signal == SIGINT) std::_Exit(128 + SIGINT);
      return;
  }
}

/// How much the drain still has to write, once a second.
void TStopSignals::ReportDrain() {
  FNextReport += kReportInterval;
  const std::uint64_t bytes = QueuedLogBytes();
  if (bytes == 0) return;
  WriteConsole(STDERR_FILENO, "tarnwick: " + std::to_string(bytes) +
                                  " bytes still to be written to the log file; press Ctrl-C again to abandon them.\n");
}

int TStopSignals::PollTimeout() const {
  if (FStage.load() != TStage::Stopping) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(FNextReport - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}
