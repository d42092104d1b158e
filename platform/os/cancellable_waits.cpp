#include "platform/os/cancellable_waits.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/os/syscalls.h"

namespace {

struct TCancelEvents {
  std::mutex mutex;           // guards events
  std::map<int, int> events;  // handle -> its eventfd
};

TCancelEvents& CancelEvents() {
  static TCancelEvents events;
  return events;
}

/// fd's cancel event, or -1.
int CancelEventOf(int fd) {
  TCancelEvents& all = CancelEvents();
  std::lock_guard lock(all.mutex);
  const auto found = all.events.find(fd);
  return found == all.events.end() ? -1 : found->second;
}

}  // namespace

int RegisterCancellable(int fd) {
  const int event = SysCalls().eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event < 0) return errno;
  TCancelEvents& all = CancelEvents();
  std::lock_guard lock(all.mutex);
  all.events[fd] = event;
  return 0;
}

void UnregisterCancellable(int fd) {
  TCancelEvents& all = CancelEvents();
  std::lock_guard lock(all.mutex);
  const auto found = all.events.find(fd);
  if (found == all.events.end()) return;
  SysCalls().close(found->second);
  all.events.erase(found);
}

bool CancelWaits(int fd) {
  TCancelEvents& all = CancelEvents();
  std::lock_guard lock(all.mutex);  // the event stays open while it is signalled
  const auto found = all.events.find(fd);
  if (found == all.events.end()) return false;
  // The count only grows, so the event stays readable: later waits end too.
  const std::uint64_t one = 1;
  while (SysCalls().write(found->second, &one, sizeof one) < 0 && errno == EINTR) {
  }
  return true;
}

int WaitWritable(int fd) {
  // Its event is released only with fd, by the thread that closes fd, which
  // is not waiting here.
  const int event = CancelEventOf(fd);
  pollfd waits[2] = {{fd, POLLOUT, 0}, {event, POLLIN, 0}};
  for (;;) {
    const int ready = SysCalls().poll(waits, event < 0 ? 1 : 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (event >= 0 && waits[1].revents != 0) return ECANCELED;
    // Room, or a reader gone (POLLERR): the next write tells which.
    if (waits[0].revents != 0) return 0;
  }
}
