/*
 * Opens a log for shared reading, measures it by moving the file position to its end, then reads
 * from the one position that Seek sets and Read advances.
 */
#include "viewer/log_file.h"

#include <algorithm>

#include "platform/framework/exceptions.h"

namespace {

// High 1 and low 5 give 2^32 + 5 = 4294967301.
std::uint64_t Position(std::uint32_t low, std::int32_t high) noexcept {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | low;
}

}  // namespace

TLogFile::TLogFile(const std::string& path) : FPath(path) {
  // A FIFO would hold the reading up until something writes to it.
  FHandle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_REGULAR_ONLY);
  if (FHandle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_NOT_REGULAR_FILE)
      throw EFOpenError("Cannot open file " + path + ": not a regular file");
    throw EFOpenError("Cannot open file " + path);
  }
  std::int32_t high = 0;
  const std::uint32_t low = SetFilePointer(FHandle, 0, &high, FILE_END);
  // 0xFFFFFFFF can also be the low half of a real size, so the last error decides.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    // A constructor that throws runs no destructor.
    CloseHandle(FHandle);
    throw EFOpenError("Cannot open file " + path);
  }
  FSize = Position(low, high);
  // Measuring left the position at the end, where Read would return 0.
  Seek(0);
}

TLogFile::~TLogFile() { CloseHandle(FHandle); }

void TLogFile::Seek(std::uint64_t offset) {
  auto high = static_cast<std::int32_t>(offset >> 32);
  const std::uint32_t low =
      SetFilePointer(FHandle, static_cast<std::int32_t>(static_cast<std::uint32_t>(offset)), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) throw EReadError("Stream read error");
}

std::size_t TLogFile::Read(char* buffer, std::size_t bytes) {
  std::uint32_t got = 0;
  // Capped at 2^30 so that the count fits 32 bits; a larger request comes back short.
  const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::size_t{1} << 30));
  if (!ReadFile(FHandle, buffer, want, &got)) throw EReadError("Stream read error");
  return got;
}
