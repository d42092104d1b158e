/*
 * Wraps one POSIX descriptor so that callers see finished transfers or an exception. Opens,
 * transfers and syncs interrupted by a signal are repeated, short reads and writes go on from
 * where they stopped, and system errors pass through Fail, which adds the file's name. The
 * descriptor has one owner: -1 marks an object that was moved from or closed, and the destructor
 * then leaves it alone.
 */
#include "files/plain_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace {

/// No single call moves more: Linux caps a read or write a little below 2 GiB.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

// On failure returns -1 with errno still set for the caller to report. O_CLOEXEC keeps the
// descriptor out of programs started with exec.
int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
}

/// An offset that off_t holds, or EINVAL's failure.
bool FitsOffset(std::uint64_t offset, std::size_t bytes) noexcept {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // Subtracts rather than adds, as offset + bytes could wrap around; the first test keeps kMax -
  // offset from doing so.
  return offset <= kMax && bytes <= kMax - offset;
}

}  // namespace

TPlainFile::TPlainFile(const std::string& path, int flags, mode_t mode, std::string name)
    : FName(name.empty() ? path : std::move(name)) {
  // FName is set before this, so Fail can name the file. A throw here leaves no descriptor to
  // close.
  FDescriptor = OpenRetrying(path, flags, mode);
  if (FDescriptor < 0) {
    Fail((flags & O_CREAT) != 0 ? EPlainFileError::TOperation::Create : EPlainFileError::TOperation::Open, errno);
  }
}

TPlainFile TPlainFile::OpenRegular(const std::string& path, std::string name) {
  // O_NONBLOCK: opening a FIFO does not wait for its writer. It changes
  // nothing for a regular file.
  TPlainFile file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, std::move(name));
  struct stat status {};
  // Examined through the open descriptor, not the path, so the answer holds for the very file that
  // will be read, even if the name changes hands meanwhile. A throw from here on closes it, as
  // `file` is destroyed.
  if (::fstat(file.FDescriptor, &status) != 0) file.Fail(EPlainFileError::TOperation::Status, errno);
  if (S_ISDIR(status.st_mode)) file.Fail(EPlainFileError::TOperation::Open, EISDIR);
  if (!S_ISREG(status.st_mode)) {
    throw EPlainFileError(EPlainFileError::TOperation::Open, 0, file.FName, "not a regular file");
  }
  return file;
}

TPlainFile::TPlainFile(TPlainFile&& other) noexcept
    : FDescriptor(std::exchange(other.FDescriptor, -1)), FName(std::move(other.FName)) {}

TPlainFile& TPlainFile::operator=(TPlainFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed first, or its descriptor would leak.
    if (FDescriptor >= 0) ::close(FDescriptor);
    FDescriptor = std::exchange(other.FDescriptor, -1);
    FName = std::move(other.FName);
  }
  return *this;
}

TPlainFile::~TPlainFile() {
  if (FDescriptor >= 0) ::close(FDescriptor);
}

void TPlainFile::Fail(EPlainFileError::TOperation operation, int error) const {
  throw EPlainFileError(operation, error, FName);
}

std::size_t TPlainFile::PRead(void* buffer, std::size_t bytes, std::uint64_t offset) const {
  if (!FitsOffset(offset, bytes)) Fail(EPlainFileError::TOperation::Read, EINVAL);
  auto* at = static_cast<char*>(buffer);
  std::size_t done = 0;
  // A 3 GiB request takes at least three calls of up to 1 GiB, each going on at `done`. A return
  // of 0, the end of the file, ends it early with a smaller count.
  while (done < bytes) {
    const ssize_t got =
        ::pread(FDescriptor, at + done, std::min(bytes - done, kLargestCall), static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(EPlainFileError::TOperation::Read, errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void TPlainFile::PWrite(const void* buffer, std::size_t bytes, std::uint64_t offset) {
  if (!FitsOffset(offset, bytes)) Fail(EPlainFileError::TOperation::Write, EFBIG);
  const auto* at = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t put =
        ::pwrite(FDescriptor, at + done, std::min(bytes - done, kLargestCall), static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(EPlainFileError::TOperation::Write, errno);
    }
    done += static_cast<std::size_t>(put);
  }
}

// No offset is passed or checked: the system moves the position itself, so after a short write
// only the place in the buffer has to advance.
void TPlainFile::Write(const void* buffer, std::size_t bytes) {
  const auto* at = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t put = ::write(FDescriptor, at + done, std::min(bytes - done, kLargestCall));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(EPlainFileError::TOperation::Write, errno);
    }
    done += static_cast<std::size_t>(put);
  }
}

std::uint64_t TPlainFile::Size() const {
  struct stat status {};
  if (::fstat(FDescriptor, &status) != 0) Fail(EPlainFileError::TOperation::Status, errno);
  return static_cast<std::uint64_t>(status.st_size);
}

void TPlainFile::Sync() {
  while (::fsync(FDescriptor) != 0) {
    if (errno != EINTR) Fail(EPlainFileError::TOperation::Write, errno);
  }
}

void TPlainFile::Close() {
  // Given up before the call, so that neither a second Close() nor the destructor touches a number
  // the system may have handed out again.
  const int descriptor = std::exchange(FDescriptor, -1);
  // Linux closes the descriptor even when close() fails: never again.
  if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR) Fail(EPlainFileError::TOperation::Close, errno);
}
