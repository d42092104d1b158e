#include "platform/os/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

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

/// Writes all of text; 0 or the error number.
int WriteAll(int fd, std::string_view text) {
  std::uint32_t written = 0;
  if (text.size() > UINT32_MAX) return EFBIG;
  return WriteFile(fd, text.data(), static_cast<std::uint32_t>(text.size()), &written)
             ? 0
             : static_cast<int>(GetLastError());
}

/// Closes fd; 0 or the error number of the close (a delayed write error).
int CloseChecked(int fd) { return SysCalls().close(fd) == 0 ? 0 : errno; }

/// The text into a new temporary file beside path, flushed, and renamed over
/// path; 0 or the error number of the first step that failed, with the
/// temporary file removed.
int Replace(const std::string& path, std::string_view text, mode_t mode) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = TemporaryName(path);
    fd = OpenRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  int error = WriteAll(fd, text);
  if (error == 0 && !FsyncRetrying(fd)) error = errno;
  const int closeError = CloseChecked(fd);
  if (error == 0) error = closeError;
  if (error == 0 && SysCalls().rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) SysCalls().unlink(temporary.c_str());
  return error;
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
  return Replace(path, text, mode) == 0;
}
