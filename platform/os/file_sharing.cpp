#include "platform/os/file_sharing.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/os/files.h"
#include "platform/os/syscalls.h"

namespace {

// Far beyond any real file's data, so the marks never meet locks that
// programs place on data they read or write.
constexpr off_t kBase = off_t{1} << 62;
constexpr off_t kRegionSize = off_t{1} << 32;

enum Region : int { kGuard = 0, kHasRead, kHasWrite, kDeniesRead, kDeniesWrite, kSoleWriter };

off_t RegionStart(Region region) { return kBase + region * kRegionSize; }

/// Returns 0 or the errno of the lock command.
int LockCall(int fd, int command, struct flock& lock) {
  while (SysCalls().fcntlLock(fd, command, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SetLock(int fd, int command, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return LockCall(fd, command, lock);
}

/// Whether a record lock of another program (process-owned, as lockf and
/// fcntl(F_SETLK) take them) keeps fd from locking `type` at `start`. This
/// layer's own locks are open file description locks, whose owner reads -1.
bool HeldByAnotherProgram(int fd, off_t start, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  return LockCall(fd, F_OFD_GETLK, lock) == 0 && lock.l_type != F_UNLCK && lock.l_pid > 0;
}

/// The guard is held by this layer's opens only for the few calls of a
/// claim: it is worth a short wait, never an endless one. A lock that
/// another program holds over it (a whole-file lockf) says that program
/// wants the file to itself, and is not waited for at all.
int TakeGuard(int fd, short type) {
  constexpr auto kLongestWait = std::chrono::seconds(1);
  const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    const int error = SetLock(fd, F_OFD_SETLK, type, RegionStart(kGuard), 1);
    if (error != EAGAIN && error != EACCES) return error;
    if (HeldByAnotherProgram(fd, RegionStart(kGuard), type) || std::chrono::steady_clock::now() >= deadline) {
      return static_cast<int>(ERROR_SHARING_VIOLATION);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

/// Marks a region for fd. A read lock shares one byte with every other
/// reader; a write-only descriptor can place only write locks, so it takes a
/// byte of the region that no one else holds.
int Mark(int fd, Region region, bool readLocks) {
  const off_t start = RegionStart(region);
  if (readLocks) return SetLock(fd, F_OFD_SETLK, F_RDLCK, start, 1);
  for (off_t offset = 1; offset < kRegionSize; ++offset) {
    const int error = SetLock(fd, F_OFD_SETLK, F_WRLCK, start + offset, 1);
    if (error != EAGAIN && error != EACCES) return error;
    if (HeldByAnotherProgram(fd, start + offset, F_WRLCK)) return static_cast<int>(ERROR_SHARING_VIOLATION);
  }
  return ENOLCK;
}

/// 0 when no other open holds a mark in the region, ERROR_SHARING_VIOLATION
/// when one does, or an errno.
int CheckFree(int fd, Region region) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = RegionStart(region);
  lock.l_len = kRegionSize;
  if (const int error = LockCall(fd, F_OFD_GETLK, lock)) return error;
  return lock.l_type == F_UNLCK ? 0 : static_cast<int>(ERROR_SHARING_VIOLATION);
}

struct Claim {
  bool on;
  Region mark;
  Region conflicting;
};

// Marks first, then checks: two opens that race past each other both see
// the other's marks, so a conflict is never missed. The guard lock (shared
// only between read-only opens) keeps such races rare.
int MarkAndCheck(int fd, bool readLocks, const Claim (&claims)[4]) {
  for (const Claim& claim : claims) {
    if (!claim.on) continue;
    if (const int error = Mark(fd, claim.mark, readLocks)) return error;
  }
  for (const Claim& claim : claims) {
    if (!claim.on) continue;
    if (const int error = CheckFree(fd, claim.conflicting)) return error;
  }
  return 0;
}

bool LocksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL; }

}  // namespace

int ClaimSharing(int fd, int accessMode, bool wantsRead, bool wantsWrite, std::uint32_t shareMode) {
  const bool readLocks = accessMode != O_WRONLY;
  const short guardType = accessMode == O_RDONLY ? F_RDLCK : F_WRLCK;
  const off_t guard = RegionStart(kGuard);
  if (const int error = TakeGuard(fd, guardType)) return LocksUnsupported(error) ? 0 : error;
  const Claim claims[4] = {
      {wantsRead, kHasRead, kDeniesRead},
      {wantsWrite, kHasWrite, kDeniesWrite},
      {(shareMode & FILE_SHARE_READ) == 0, kDeniesRead, kHasRead},
      {(shareMode & FILE_SHARE_WRITE) == 0, kDeniesWrite, kHasWrite},
  };
  const int error = MarkAndCheck(fd, readLocks, claims);
  const int unlockError = SetLock(fd, F_OFD_SETLK, F_UNLCK, guard, 1);
  return error != 0 ? error : unlockError;
}

int ClaimSoleWriter(int fd) {
  const int error = SetLock(fd, F_OFD_SETLK, F_WRLCK, RegionStart(kSoleWriter), 1);
  if (error == EAGAIN || error == EACCES) return static_cast<int>(ERROR_SHARING_VIOLATION);
  return LocksUnsupported(error) ? 0 : error;
}

void ReleaseSoleWriter(int fd) { SetLock(fd, F_OFD_SETLK, F_UNLCK, RegionStart(kSoleWriter), 1); }
