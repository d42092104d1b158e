#include "ui/stop_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "logwriter/log_thread.h"
#include "platform/framework/exceptions.h"
#include "ui/console_output.h"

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

TStopSignals::TStopSignals(HWND window) : window_(window) {
  const sigset_t set = StopSignalSet();
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  if (signalFd_ < 0) throw EWin32Error("Cannot watch the stop signals", errno);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    const int error = errno;
    close(signalFd_);
    throw EWin32Error("Cannot watch the stop signals", error);
  }
  watcher_ = std::thread([this] { Watch(); });
}

TStopSignals::~TStopSignals() {
  StopWatching();
  close(stopFd_);
  close(signalFd_);
}

void TStopSignals::StopWatching() {
  if (!watcher_.joinable()) return;
  const std::uint64_t one = 1;
  while (write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  watcher_.join();
}

void TStopSignals::Watch() {
  pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, PollTimeout()) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo info;
    if (fds[0].revents != 0 && read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      Take(static_cast<int>(info.ssi_signo));
    }
    if (stage_.load() == TStage::Stopping && Clock::now() >= nextReport_) ReportDrain();
  }
}

void TStopSignals::Take(int signal) {
  switch (stage_.load()) {
    case TStage::Acquiring:
      stage_ = TStage::Stopping;
      nextReport_ = Clock::now() + kReportInterval;
      PostMessage(window_, WM_CLOSE, 0, 0);
      return;
    case TStage::Stopping:
      // Asked again while Stop drains: Ctrl-C gives up the rest; a repeated
      // SIGTERM or SIGHUP is only the same request once more.
      if (signal != SIGINT) return;
      stage_ = TStage::Abandoned;
      abandoned_ = AbandonLogWriters() > 0;
      return;
    case TStage::Abandoned:
      // Whatever still holds Stop up, a third Ctrl-C does not wait for it.
      if (signal == SIGINT) std::_Exit(128 + SIGINT);
      return;
  }
}

/// How much the drain still has to write, once a second.
void TStopSignals::ReportDrain() {
  nextReport_ += kReportInterval;
  const std::uint64_t bytes = QueuedLogBytes();
  if (bytes == 0) return;
  WriteConsole(STDERR_FILENO, "tarnwick: " + std::to_string(bytes) +
             " bytes still to be written to the log file; press Ctrl-C again to abandon them.\n");
}

int TStopSignals::PollTimeout() const {
  if (stage_.load() != TStage::Stopping) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextReport_ - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}
