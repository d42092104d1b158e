#include "platform/os/syscalls.h"

#include <unistd.h>

#include <cstdio>

namespace {

int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int LockFile(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

constexpr TSysCallTable kReal = {
    OpenFile, ::read,          ::write,         ::lseek, ::ftruncate, ::close, ::fstat,
    LockFile, ::sync_file_range, ::posix_fadvise, ::fsync, ::rename,    ::unlink,
};

TSysCallTable table = kReal;

}  // namespace

TSysCallTable& SysCalls() { return table; }

const TSysCallTable& RealSysCalls() { return kReal; }
