#include "platform/os/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "platform/os/cancellable_waits.h"
#include "platform/os/file_sharing.h"
#include "platform/os/syscalls.h"
#include "platform/os/text.h"

namespace {

thread_local std::uint32_t lastError = ERROR_SUCCESS;

bool Fail(int error) {
  lastError = static_cast<std::uint32_t>(error);
  return false;
}

bool Succeed() {
  lastError = ERROR_SUCCESS;
  return true;
}

int AccessMode(std::uint32_t desiredAccess) {
  const bool reads = (desiredAccess & GENERIC_READ) != 0;
  const bool writes = (desiredAccess & GENERIC_WRITE) != 0;
  if (reads && writes) return O_RDWR;
  return writes ? O_WRONLY : O_RDONLY;
}

/// The open(2) flags of a disposition, or -1 for an unknown one. Nothing is
/// truncated by open(2) itself: emptying waits for the sharing check.
int DispositionFlags(std::uint32_t disposition) {
  switch (disposition) {
    case CREATE_NEW: return O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return O_CREAT;
    case OPEN_EXISTING: return 0;
    case OPEN_ALWAYS: return O_CREAT;
    case TRUNCATE_EXISTING: return 0;
    default: return -1;
  }
}

int OpenRetrying(const std::string& path, int flags) {
  for (;;) {
    const int fd = SysCalls().open(path.c_str(), flags, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void CloseQuietly(int fd) {
  const int savedErrno = errno;
  SysCalls().close(fd);
  errno = savedErrno;
}

/// Directories open on Linux but are not files to Windows callers.
int CheckIsFile(int fd, bool& regular) {
  struct stat status {};
  if (SysCalls().fstat(fd, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  regular = S_ISREG(status.st_mode);
  return 0;
}

int TruncateWritable(int fd) {
  while (SysCalls().ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

/// Empties the file. A read-only handle cannot cut its file, so the same
/// file (not whatever its name means by now) is opened again for writing.
int Truncate(int fd, int accessMode) {
  if (accessMode != O_RDONLY) return TruncateWritable(fd);
  const int writable = OpenRetrying("/proc/self/fd/" + std::to_string(fd), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (writable < 0) return errno;
  const int error = TruncateWritable(writable);
  SysCalls().close(writable);
  return error;
}

/// The same file once more, for writing only; fd is closed and replaced.
int ReopenForWritingOnly(int& fd) {
  const int writer = OpenRetrying("/proc/self/fd/" + std::to_string(fd), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (writer < 0) return errno;
  SysCalls().close(fd);
  fd = writer;
  return 0;
}

int SetNonBlocking(int fd) {
  const int flags = SysCalls().fcntlInt(fd, F_GETFL, 0);
  if (flags < 0 || SysCalls().fcntlInt(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  return 0;
}

int ClearNonBlocking(int fd) {
  const int flags = SysCalls().fcntlInt(fd, F_GETFL, 0);
  if (flags < 0 || SysCalls().fcntlInt(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

/// A non-blocking pipe that a writer fills: the largest pipe an
/// unprivileged process may ask for, so that the reader takes the log in
/// long reads instead of waking for every 64 KiB (where the system's limits
/// refuse it, the pipe keeps its size), and waits for room that CancelIoEx
/// can end.
int PrepareWritingPipe(int fd) {
  SysCalls().fcntlInt(fd, F_SETPIPE_SZ, 1 << 20);
  return RegisterCancellable(fd);
}

/// FILE_FLAG_WRITE_ONLY_PIPES. Opening a FIFO for reading and writing never
/// waits, and while fd reads, the write-only open finds a reader. Writes
/// wait for room in poll(2), where CancelIoEx can end them.
int MakeWriteOnlyPipe(int& fd, bool regular, std::uint32_t& desiredAccess) {
  if (regular || (desiredAccess & GENERIC_WRITE) == 0) return 0;
  if (AccessMode(desiredAccess) == O_RDWR) {
    if (const int error = ReopenForWritingOnly(fd)) return error;
    desiredAccess = GENERIC_WRITE;
  } else if (const int error = SetNonBlocking(fd)) {
    return error;
  }
  return PrepareWritingPipe(fd);
}

/// What follows open(2): the file check, the share mode, then emptying.
int PrepareOpened(int& fd, std::uint32_t desiredAccess, std::uint32_t shareMode, std::uint32_t disposition,
                  std::uint32_t flags) {
  bool regular = false;
  if (const int error = CheckIsFile(fd, regular)) return error;
  if ((flags & FILE_FLAG_REGULAR_ONLY) != 0) {
    if (!regular) return static_cast<int>(ERROR_NOT_REGULAR_FILE);
    // Opened without waiting; reads of a regular file never wait anyway.
    if (const int error = ClearNonBlocking(fd)) return error;
  }
  if ((flags & FILE_FLAG_WRITE_ONLY_PIPES) != 0) {
    if (const int error = MakeWriteOnlyPipe(fd, regular, desiredAccess)) return error;
  }
  const int accessMode = AccessMode(desiredAccess);
  const int error = ClaimSharing(fd, accessMode, (desiredAccess & GENERIC_READ) != 0,
                                 (desiredAccess & GENERIC_WRITE) != 0, shareMode);
  if (error != 0) return error;
  // Devices (/dev/null) and pipes are not emptied, nor their bytes overwritten.
  if ((flags & FILE_FLAG_SOLE_WRITER) != 0 && regular) {
    if (const int claimError = ClaimSoleWriter(fd)) return claimError;
  }
  const bool empties = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  return empties && regular ? Truncate(fd, accessMode) : 0;
}

/// A descriptor that could not be made ready: closed, with the error kept.
HANDLE Abandoned(int fd, int error) {
  UnregisterCancellable(fd);
  CloseQuietly(fd);
  Fail(error);
  return INVALID_HANDLE_VALUE;
}

/// A pipe another holder gave us is written through a description of our
/// own, write-only: making the shared one non-blocking would change it for
/// every program that shares it, and one open for reading (`1<>fifo`) would
/// keep its reader alive in us. Opening does not wait: with no reader it fails.
HANDLE ReopenPipeForWriting(HANDLE file, std::uint32_t flagsAndAttributes) {
  const int fd = OpenRetrying("/proc/self/fd/" + std::to_string(file), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    Fail(errno);
    return INVALID_HANDLE_VALUE;
  }
  int error = 0;
  if ((flagsAndAttributes & FILE_FLAG_WRITE_ONLY_PIPES) != 0) {
    error = PrepareWritingPipe(fd);
  } else {
    const int flags = SysCalls().fcntlInt(fd, F_GETFL, 0);
    if (flags < 0 || SysCalls().fcntlInt(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) return Abandoned(fd, error);
  Succeed();
  return fd;
}

}  // namespace

HANDLE CreateFileA(const std::string& fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                   std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
  const int dispositionFlags = DispositionFlags(creationDisposition);
  // A NUL inside the name would silently open a different, shorter name.
  if (dispositionFlags < 0 || fileName.find('\0') != std::string::npos ||
      (creationDisposition == TRUNCATE_EXISTING && (desiredAccess & GENERIC_WRITE) == 0)) {
    Fail(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  const int noWait = (flagsAndAttributes & FILE_FLAG_REGULAR_ONLY) != 0 ? O_NONBLOCK : 0;
  int fd = OpenRetrying(Cp1252ToUtf8(fileName),
                        AccessMode(desiredAccess) | dispositionFlags | O_CLOEXEC | O_NOCTTY | noWait);
  if (fd < 0) {
    Fail(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (const int error = PrepareOpened(fd, desiredAccess, shareMode, creationDisposition, flagsAndAttributes)) {
    return Abandoned(fd, error);
  }
  Succeed();
  return fd;
}

HANDLE DuplicateForWriting(HANDLE file, std::uint32_t flagsAndAttributes) {
  struct stat status {};
  if (SysCalls().fstat(file, &status) != 0) {
    Fail(errno);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISFIFO(status.st_mode)) return ReopenPipeForWriting(file, flagsAndAttributes);
  // A regular file keeps its position and append mode only in the shared
  // description; nothing about that description is changed here.
  const int fd = SysCalls().fcntlInt(file, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    Fail(errno);
    return INVALID_HANDLE_VALUE;
  }
  if ((flagsAndAttributes & FILE_FLAG_SOLE_WRITER) != 0 && S_ISREG(status.st_mode)) {
    if (const int error = ClaimSoleWriter(fd)) return Abandoned(fd, error);
  }
  Succeed();
  return fd;
}

bool ReadFile(HANDLE file, void* buffer, std::uint32_t toRead, std::uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  for (;;) {
    const ssize_t count = SysCalls().read(file, buffer, toRead);
    if (count >= 0) {
      if (bytesRead != nullptr) *bytesRead = static_cast<std::uint32_t>(count);
      return Succeed();
    }
    if (errno != EINTR) return Fail(errno);
  }
}

bool WriteFile(HANDLE file, const void* buffer, std::uint32_t toWrite, std::uint32_t* bytesWritten) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  int error = 0;
  while (done < toWrite && error == 0) {
    const ssize_t count = SysCalls().write(file, bytes + done, toWrite - done);
    if (count > 0) {
      done += static_cast<std::uint32_t>(count);
    } else if (count == 0) {
      error = EIO;  // accepting nothing would repeat for ever
    } else if (errno == EAGAIN) {
      error = WaitWritable(file);  // a pipe's reader is slow: wait for room
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  return error == 0 ? Succeed() : Fail(error);
}

std::uint32_t SetFilePointer(HANDLE file, std::int32_t distance, std::int32_t* distanceHigh, std::uint32_t moveMethod) {
  if (moveMethod > FILE_END) {
    Fail(EINVAL);
    return INVALID_SET_FILE_POINTER;
  }
  const int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  if (distanceHigh != nullptr) {
    const off_t offset =
        static_cast<off_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                           static_cast<std::uint32_t>(distance));
    const off_t position = SysCalls().lseek(file, offset, whence);
    if (position < 0) {
      Fail(errno);
      return INVALID_SET_FILE_POINTER;
    }
    *distanceHigh = static_cast<std::int32_t>(position >> 32);
    Succeed();
    return static_cast<std::uint32_t>(position);
  }
  // Without a high part the new position must fit in 32 bits; a move past
  // that is undone.
  const off_t before = SysCalls().lseek(file, 0, SEEK_CUR);
  const off_t position = before < 0 ? before : SysCalls().lseek(file, distance, whence);
  if (position < 0) {
    Fail(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (position > off_t{0xFFFFFFFF}) {
    SysCalls().lseek(file, before, SEEK_SET);
    Fail(EOVERFLOW);
    return INVALID_SET_FILE_POINTER;
  }
  Succeed();
  return static_cast<std::uint32_t>(position);
}

bool SetEndOfFile(HANDLE file) {
  const off_t position = SysCalls().lseek(file, 0, SEEK_CUR);
  if (position < 0) return Fail(errno);
  while (SysCalls().ftruncate(file, position) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return Succeed();
}

bool DeleteFileA(const std::string& fileName) {
  if (SysCalls().unlink(Cp1252ToUtf8(fileName).c_str()) != 0) return Fail(errno);
  return Succeed();
}

bool CloseHandle(HANDLE object) {
  UnregisterCancellable(object);
  ReleaseSoleWriter(object);
  // Linux releases the descriptor even when close(2) reports EINTR, so it is
  // never retried.
  if (SysCalls().close(object) != 0 && errno != EINTR) return Fail(errno);
  return Succeed();
}

namespace {

/// 1 for a regular file, 0 for anything else, -1 when fstat fails.
int IsRegularFile(HANDLE file) {
  struct stat status {};
  if (SysCalls().fstat(file, &status) != 0) return -1;
  return S_ISREG(status.st_mode) ? 1 : 0;
}

bool SyncRange(HANDLE file, std::uint64_t offset, std::uint64_t length, unsigned int flags) {
  const int regular = IsRegularFile(file);
  if (regular < 0) return Fail(errno);
  // A length of 0 would mean "to the end of the file".
  if (regular == 0 || length == 0) return Succeed();
  while (SysCalls().syncFileRange(file, static_cast<off_t>(offset), static_cast<off_t>(length), flags) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return Succeed();
}

}  // namespace

bool StartWriteBehind(HANDLE file, std::uint64_t offset, std::uint64_t length) {
  return SyncRange(file, offset, length, SYNC_FILE_RANGE_WRITE);
}

bool FinishWriteBehind(HANDLE file, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return Succeed();  // a length of 0 would mean "to the end of the file"
  if (!SyncRange(file, offset, length,
                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)) {
    return false;
  }
  // Only a hint about clean pages: when it is refused, nothing is lost.
  SysCalls().fadvise(file, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
  return true;
}

std::uint32_t PipeRoom(HANDLE pipe) {
  const int size = SysCalls().fcntlInt(pipe, F_GETPIPE_SZ, 0);
  int unread = 0;
  if (size < 0 || SysCalls().ioctlInt(pipe, FIONREAD, &unread) != 0) return 0;
  // The pipe holds pages, and a write that does not fit in the last one's
  // rest starts a new page: what pages hold unread can waste as much room as
  // it holds, beside the page the reader is part way through.
  const long room = static_cast<long>(size) - 2L * unread - 3L * PIPE_BUF;
  return room > 0 ? static_cast<std::uint32_t>(room) : 0;
}

std::uint32_t GetFileType(HANDLE file) {
  struct stat status {};
  if (SysCalls().fstat(file, &status) != 0) {
    Fail(errno);
    return FILE_TYPE_UNKNOWN;
  }
  Succeed();
  if (S_ISREG(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  return FILE_TYPE_UNKNOWN;
}

bool CancelIoEx(HANDLE file, void* overlapped) {
  return CancelWaits(file) ? Succeed() : Fail(static_cast<int>(ERROR_NOT_FOUND));
}

std::uint32_t GetLastError() { return lastError; }
