#pragma once
// Win32-shaped file calls over POSIX, with the access, sharing and
// disposition values of the Windows originals. Handles are synchronous.
//
// Sharing is honoured between opens made through this layer, in this and
// other processes (open file description locks); other programs are not
// bound by it.

#include <cerrno>
#include <cstdint>
#include <string>

/// A file handle: a file descriptor, or INVALID_HANDLE_VALUE.
using HANDLE = std::int32_t;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

constexpr std::uint32_t GENERIC_READ = 0x80000000;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000;

constexpr std::uint32_t FILE_SHARE_READ = 0x1;
constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;

constexpr std::uint32_t CREATE_NEW = 1;
constexpr std::uint32_t CREATE_ALWAYS = 2;
constexpr std::uint32_t OPEN_EXISTING = 3;
constexpr std::uint32_t OPEN_ALWAYS = 4;
constexpr std::uint32_t TRUNCATE_EXISTING = 5;

constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
/// A Linux addition to CreateFileA's flags: a file that is not a regular
/// file (a FIFO, a device) is opened for writing only, even when reading is
/// asked too, so that the handle is not its own pipe's reader: a write then
/// fails with EPIPE once the reader has gone, instead of blocking for ever.
/// Opening for reading and writing never waits for a reader. A write that
/// waits for room can be ended by CancelIoEx. Sharing and disposition are
/// unchanged.
constexpr std::uint32_t FILE_FLAG_WRITE_ONLY_PIPES = 0x00400000;
/// A Linux addition to CreateFileA's flags, for opens that write: no two
/// opens with this flag have the same regular file open at once, in this
/// process or another; the later one fails with ERROR_SHARING_VIOLATION
/// before anything is emptied. Opens without it, other programs, and files
/// that are not regular files (/dev/null, a pipe) are not affected.
constexpr std::uint32_t FILE_FLAG_SOLE_WRITER = 0x00080000;
/// A Linux addition to CreateFileA's flags, for files that are only read:
/// opening does not wait for a FIFO's writer, and anything but a regular
/// file (a FIFO, a device) fails with ERROR_NOT_REGULAR_FILE.
constexpr std::uint32_t FILE_FLAG_REGULAR_ONLY = 0x00040000;

constexpr std::uint32_t FILE_BEGIN = 0;
constexpr std::uint32_t FILE_CURRENT = 1;
constexpr std::uint32_t FILE_END = 2;
constexpr std::uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// Error codes are errno values; these name the ones the layer itself chooses.
constexpr std::uint32_t ERROR_SUCCESS = 0;
/// Another open through this layer does not share the file as asked.
constexpr std::uint32_t ERROR_SHARING_VIOLATION = EBUSY;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = EINVAL;
constexpr std::uint32_t ERROR_OPERATION_ABORTED = ECANCELED;
constexpr std::uint32_t ERROR_NOT_FOUND = ENOENT;
/// A FIFO or a device where FILE_FLAG_REGULAR_ONLY asks for a regular file.
constexpr std::uint32_t ERROR_NOT_REGULAR_FILE = EMEDIUMTYPE;

constexpr std::uint32_t FILE_TYPE_UNKNOWN = 0;
constexpr std::uint32_t FILE_TYPE_DISK = 1;
constexpr std::uint32_t FILE_TYPE_CHAR = 2;
constexpr std::uint32_t FILE_TYPE_PIPE = 3;

/// fileName is Windows-1252 text; the file system sees its UTF-8 form.
/// flagsAndAttributes: the FILE_FLAG_ additions above; the rest is accepted
/// and ignored. Returns INVALID_HANDLE_VALUE
/// on failure (GetLastError() says why). An existing file is emptied by
/// CREATE_ALWAYS only after the sharing check has passed.
HANDLE CreateFileA(const std::string& fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                   std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes);

/// A handle of its own for a file the program already has open (standard
/// output), for writing at that file's position: a regular file keeps its
/// contents and its append mode, as reopening it by name would not, and
/// with FILE_FLAG_SOLE_WRITER is claimed as CreateFileA claims it. A FIFO
/// or pipe gets a write-only description of its own, so the one it was given
/// in stays as it was (blocking, readable); with FILE_FLAG_WRITE_ONLY_PIPES
/// its writes wait for room where CancelIoEx can end them. A socket is
/// written as it is, blocking. INVALID_HANDLE_VALUE on failure.
HANDLE DuplicateForWriting(HANDLE file, std::uint32_t flagsAndAttributes);

/// Reads up to toRead bytes at the file position (one read, retried after
/// EINTR). *bytesRead is 0 at the end of the file.
bool ReadFile(HANDLE file, void* buffer, std::uint32_t toRead, std::uint32_t* bytesRead);

/// Writes all toWrite bytes, continuing after short writes and EINTR, and
/// waiting for room in a pipe opened with FILE_FLAG_WRITE_ONLY_PIPES. On
/// failure *bytesWritten holds the bytes the system had accepted; a wait
/// ended by CancelIoEx fails with ERROR_OPERATION_ABORTED.
bool WriteFile(HANDLE file, const void* buffer, std::uint32_t toWrite, std::uint32_t* bytesWritten);

/// Moves the file position. With distanceHigh null, distance is a signed
/// 32-bit offset and the new position must fit in 32 unsigned bits. Returns
/// the low 32 bits of the new position (the high ones in *distanceHigh), or
/// INVALID_SET_FILE_POINTER with GetLastError() != 0 on failure.
std::uint32_t SetFilePointer(HANDLE file, std::int32_t distance, std::int32_t* distanceHigh, std::uint32_t moveMethod);

/// Makes the file end at the current position.
bool SetEndOfFile(HANDLE file);

/// Removes the file (Windows-1252 name). False on failure (GetLastError()).
bool DeleteFileA(const std::string& fileName);

/// Closes the handle; its sole-writer claim ends with it, even where another
/// descriptor shares its open file description.
bool CloseHandle(HANDLE object);

/// FILE_TYPE_DISK for a regular file, FILE_TYPE_PIPE for a FIFO or socket,
/// FILE_TYPE_CHAR for a device; FILE_TYPE_UNKNOWN otherwise or on failure
/// (then GetLastError() is not ERROR_SUCCESS).
std::uint32_t GetFileType(HANDLE file);

/// How many bytes one write to a pipe takes now, all at once and without
/// waiting, while nothing else writes to it: a lower bound that only grows as
/// the reader reads. 0 when it cannot be told (not a pipe, or a socket).
std::uint32_t PipeRoom(HANDLE pipe);

/// Ends the WriteFile on `file` that waits for room in its pipe, and every
/// later such wait (overlapped must be nullptr). Safe from any thread while
/// the handle is open. Fails with ERROR_NOT_FOUND for a handle that does not
/// wait (one not opened with FILE_FLAG_WRITE_ONLY_PIPES, or a regular file,
/// whose writes end by themselves).
bool CancelIoEx(HANDLE file, void* overlapped);

// Write-behind for a file written front to back, a Linux addition: the page
// cache would otherwise collect gigabytes of a long log before writing any
// of it, then throttle the writer in bursts. Both do nothing (and succeed)
// for files that are not regular files.

/// Starts writing bytes [offset, offset + length) to the disk; returns at once.
bool StartWriteBehind(HANDLE file, std::uint64_t offset, std::uint64_t length);
/// Waits until bytes [offset, offset + length) are on the disk, then lets the
/// cache drop them. Fails when the disk could not take them (EIO, ENOSPC).
bool FinishWriteBehind(HANDLE file, std::uint64_t offset, std::uint64_t length);

/// The error of the calling thread's last failed call in this layer.
std::uint32_t GetLastError();
