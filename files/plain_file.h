#pragma once
// TPlainFile: one open file, as the system has it. Opened with open(2)'s
// flags, read and written at 64-bit offsets (pread, pwrite), its size from
// fstat; closed with the object. Every failure raises EPlainFileError with
// the errno, the operation and the file's name. For the program's own
// files that the platform layer's Windows-shaped calls do not describe: the
// viewer's logs, the plotter's pictures, the simulator's replays.

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/plain_file_error.h"

class TPlainFile {
 public:
  /// Opens `path` (the system's bytes) with open(2)'s `flags` (O_CLOEXEC is
  /// added) and, for a new file, `mode`. `name` is how messages tell the
  /// file; the path itself when empty. A failure with O_CREAT in the flags
  /// is one to create the file, else one to open it.
  TPlainFile(const std::string& path, int flags, mode_t mode = 0666, std::string name = {});
  /// Opens a regular file for reading. Anything else (a FIFO, whose opening
  /// and reading would wait for a writer; a device) is refused without
  /// waiting: "not a regular file", or for a directory the system's EISDIR.
  static TPlainFile OpenRegular(const std::string& path, std::string name = {});

  TPlainFile(TPlainFile&& other) noexcept;
  TPlainFile& operator=(TPlainFile&& other) noexcept;
  TPlainFile(const TPlainFile&) = delete;
  TPlainFile& operator=(const TPlainFile&) = delete;
  /// Closes the file; a failure to close is not told (Close() tells it).
  ~TPlainFile();

  /// Reads up to `bytes` bytes at `offset`: fewer only at the end of the
  /// file (0 at or past it).
  std::size_t PRead(void* buffer, std::size_t bytes, std::uint64_t offset) const;
  /// Writes all `bytes` bytes at `offset`.
  void PWrite(const void* buffer, std::size_t bytes, std::uint64_t offset);
  /// Writes all `bytes` bytes at the file's position, as a FIFO or a
  /// device, which have no offsets, is written.
  void Write(const void* buffer, std::size_t bytes);
  /// The file's size now.
  std::uint64_t Size() const;
  /// Flushes what was written to the disk.
  void Sync();
  /// Closes the file, raising the failure of a delayed write.
  void Close();

  int Descriptor() const noexcept { return FDescriptor; }
  const std::string& Name() const noexcept { return FName; }

 private:
  TPlainFile(int descriptor, std::string name) noexcept : FDescriptor(descriptor), FName(std::move(name)) {}
  [[noreturn]] void Fail(EPlainFileError::TOperation operation, int error) const;

  int FDescriptor = -1;
  std::string FName;
};
