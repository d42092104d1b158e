#pragma once
// One file of a log, opened for reading: its size, and reads from any
// offset. Failures raise EFOpenError or EReadError; a file that is not a
// regular file is refused at once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/files.h"

class TLogFile {
 public:
  explicit TLogFile(const std::string& path);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  std::uint64_t Size() const noexcept { return FSize; }
  void Seek(std::uint64_t offset);
  /// Up to `bytes` bytes from the file position; 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t bytes);

 private:
  std::string FPath;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
  std::uint64_t FSize = 0;
};
