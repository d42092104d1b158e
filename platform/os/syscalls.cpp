/*
 * Keeps one process-wide, changeable table of system calls, which starts as a copy of a constant
 * one that stays available for restoring entries.
 */
#include "platform/os/syscalls.h"

#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// open, fcntl and ioctl are variadic, so fixed-argument wrappers supply the pointer types the
// table needs.
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int LockFile(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int ControlFile(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int ControlDevice(int fd, unsigned long request, int* result) { return ::ioctl(fd, request, result); }

// Filled by position: close and fsync share a signature, so swapping them would still compile.
constexpr TSysCallTable kReal = {
    OpenFile,    ::read,        ::write,           ::lseek,         ::ftruncate, ::close,   ::fstat, LockFile,
    ControlFile, ControlDevice, ::sync_file_range, ::posix_fadvise, ::poll,      ::eventfd, ::fsync, ::rename,
    ::unlink,    ::stat,        ::mkdir,
};

TSysCallTable table = kReal;

}  // namespace

TSysCallTable& SysCalls() { return table; }

const TSysCallTable& RealSysCalls() { return kReal; }
