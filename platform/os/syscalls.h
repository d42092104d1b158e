#pragma once
// The one seam through which the file layer reaches the system. Tests swap
// entries to inject EINTR, ENOSPC or short transfers and check what the
// layer makes of them.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

/// System calls used by the file layer. Each behaves like the POSIX call of
/// the same name: -1 and errno on failure.
struct TSysCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  /// fcntl() with a struct flock argument (the lock commands).
  int (*fcntlLock)(int fd, int command, struct flock* lock);
  /// fcntl() with an int argument (F_GETFL, F_SETFL).
  int (*fcntlInt)(int fd, int command, int argument);
  /// ioctl() with an int result (FIONREAD).
  int (*ioctlInt)(int fd, unsigned long request, int* result);
  int (*syncFileRange)(int fd, off_t offset, off_t count, unsigned int flags);
  /// posix_fadvise(): returns the error number itself, 0 on success.
  int (*fadvise)(int fd, off_t offset, off_t length, int advice);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeout);
  int (*eventfd)(unsigned int initial, int flags);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*stat)(const char* path, struct stat* status);
  int (*mkdir)(const char* path, mode_t mode);
};

/// The table in use. Replace entries only while no other thread uses the
/// file layer (tests do so before starting a writer and after it ends).
TSysCallTable& SysCalls();

/// The real system calls, for restoring entries.
const TSysCallTable& RealSysCalls();
