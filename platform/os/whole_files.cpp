#include "platform/os/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/os/files.h"
#include "platform/os/syscalls.h"

namespace {

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = SysCalls().open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool FsyncRetrying(int fd) {
  while (SysCalls().fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::optional<std::string> ReadOpenFile(int fd, std::size_t maxSize) {
  struct stat status {};
  if (SysCalls().fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (static_cast<std::size_t>(status.st_size) > maxSize) return std::nullopt;
  std::string content(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    std::uint32_t read = 0;
    if (!ReadFile(fd, content.data() + done, static_cast<std::uint32_t>(content.size() - done), &read)) {
      return std::nullopt;
    }
    if (read == 0) break;  // shrunk meanwhile
    done += read;
  }
  content.resize(done);
  return content;
}

/// A name beside path that no other replacement of this process uses; with
/// O_EXCL, none of another process either.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool WriteAndFlush(int fd, const std::string& text) {
  std::uint32_t written = 0;
  return WriteFile(fd, text.data(), static_cast<std::uint32_t>(text.size()), &written) && FsyncRetrying(fd);
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize) {
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content = ReadOpenFile(fd, maxSize);
  SysCalls().close(fd);
  return content;
}

bool ReplaceWholeFile(const std::string& path, const std::string& text, mode_t mode) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = TemporaryName(path);
    fd = OpenRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool written = WriteAndFlush(fd, text);
  written = SysCalls().close(fd) == 0 && written;
  if (written && SysCalls().rename(temporary.c_str(), path.c_str()) == 0) return true;
  SysCalls().unlink(temporary.c_str());
  return false;
}
