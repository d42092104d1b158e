#include "ui/stop_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/framework/exceptions.h"

namespace {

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
  const std::uint64_t one = 1;
  while (write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  watcher_.join();
  close(stopFd_);
  close(signalFd_);
}

void TStopSignals::Watch() {
  pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo info;
    if (read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    // Stop may take a while to write what is queued; asked twice, don't wait.
    if (received_.exchange(true)) std::_Exit(128 + static_cast<int>(info.ssi_signo));
    PostMessage(window_, WM_CLOSE, 0, 0);
  }
}
