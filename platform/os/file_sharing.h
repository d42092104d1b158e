#pragma once
// The Windows share modes between opens made through the file layer, kept as
// open file description locks on bytes far beyond any real data. Each open
// marks what it has (read, write access) and what it denies (reading,
// writing); an open fails when its marks meet the opposite marks of another.

#include <cstdint>

/// Marks fd's access and share mode and checks them against every other open
/// of the same file. accessMode is fd's O_RDONLY, O_WRONLY or O_RDWR. Returns
/// 0, ERROR_SHARING_VIOLATION on a conflict, or another errno. The marks
/// last until fd is closed, and closing fd is how a failed claim is undone.
/// On file systems without locks sharing is not enforced (returns 0). A
/// record lock that another program holds on the file (lockf, fcntl) is a
/// conflict too: it is never waited for.
int ClaimSharing(int fd, int accessMode, bool wantsRead, bool wantsWrite, std::uint32_t shareMode);

/// Marks fd, which must be open for writing, as the file's sole writer among
/// the opens that claim this too (FILE_FLAG_SOLE_WRITER). Returns 0,
/// ERROR_SHARING_VIOLATION when another open holds the claim, or another
/// errno. Lasts, and is undone, as ClaimSharing's marks; 0 on file systems
/// without locks.
int ClaimSoleWriter(int fd);

/// Gives up fd's sole-writer claim, which would otherwise last as long as
/// any descriptor shares fd's open file description (standard output's, a
/// shell's). Harmless where fd holds none.
void ReleaseSoleWriter(int fd);
