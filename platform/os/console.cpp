#include "platform/os/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>

namespace {

/// How long a full pipe is waited for before its text is dropped: a reader
/// that reads catches up well within it, one that does not costs no more.
constexpr int kFullPipeWaitMs = 100;

/// Where the text for one of the program's standard descriptors goes.
struct TConsole {
  std::mutex mutex;  // guards everything below
  int target = -1;   // what is written to: fd itself, or a description of our own
  dev_t device = 0;  // the file fd was when target was chosen
  ino_t inode = 0;
  bool stalled = false;  // the pipe stayed full last time: drop at once
  std::uint64_t dropped = 0;
};

TConsole& ConsoleOf(int fd) {
  static TConsole consoles[3];
  return consoles[fd];
}

/// Chooses where fd's text goes, again when fd has become another file.
void Choose(TConsole& console, int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    console.target = fd;
    return;
  }
  if (console.target >= 0 && status.st_dev == console.device && status.st_ino == console.inode) return;
  if (console.target > 2) close(console.target);
  console.target = fd;
  console.device = status.st_dev;
  console.inode = status.st_ino;
  console.stalled = false;
  if (!S_ISFIFO(status.st_mode)) return;
  const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (own >= 0) console.target = own;
}

/// Waits for room in a full pipe; false when none came in time.
bool WaitForRoom(TConsole& console) {
  if (console.stalled) return false;
  pollfd poller{console.target, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&poller, 1, kFullPipeWaitMs);
  } while (ready < 0 && errno == EINTR);
  console.stalled = ready <= 0;
  return !console.stalled;
}

void Write(TConsole& console, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = write(console.target, text.data() + done, text.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      console.stalled = false;
    } else if (count < 0 && errno == EAGAIN) {
      if (!WaitForRoom(console)) {
        console.dropped += text.size() - done;
        return;
      }
    } else if (count == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace

void WriteConsole(int fd, const std::string& text) {
  if (fd < 0 || fd > 2) return;
  TConsole& console = ConsoleOf(fd);
  std::lock_guard lock(console.mutex);
  Choose(console, fd);
  Write(console, text);
}

std::uint64_t DroppedConsoleBytes(int fd) {
  if (fd < 0 || fd > 2) return 0;
  TConsole& console = ConsoleOf(fd);
  std::lock_guard lock(console.mutex);
  return console.dropped;
}
