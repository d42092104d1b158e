#include "logwriter/log_stream.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/framework/exceptions.h"
#include "platform/os/text.h"

namespace {

/// The CreateFileA arguments that an open mode stands for.
struct TOpenArguments {
  std::uint32_t access;
  std::uint32_t share;
  std::uint32_t disposition;
  bool creates;  // bit 0x1000: failures read "Cannot create file"
};

std::uint32_t AccessOf(std::uint16_t mode) {
  switch (mode & 0x0003) {
    case 0: return GENERIC_READ;
    case 1: return GENERIC_WRITE;
    default: return GENERIC_READ | GENERIC_WRITE;
  }
}

std::uint32_t ShareOf(std::uint16_t mode) {
  switch (mode & 0x0070) {
    case 0x00:
    case 0x10: return 0;
    case 0x20: return FILE_SHARE_READ;
    case 0x30: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

std::uint32_t DispositionOf(std::uint16_t mode) {
  switch (mode & 0x3000) {
    case 0x0000: return OPEN_EXISTING;
    case 0x1000: return CREATE_NEW;
    case 0x2000: return OPEN_ALWAYS;
    default: return CREATE_ALWAYS;
  }
}

TOpenArguments Decode(std::uint16_t openMode) {
  const std::uint16_t mode = openMode == 0xFFFF ? 0x1022 : openMode;
  return {AccessOf(mode), ShareOf(mode), DispositionOf(mode), (mode & 0x1000) != 0};
}

std::string SystemErrorText(std::uint32_t code) {
  return "System Error.  Code: " + std::to_string(code) + ".\n" +
         std::system_category().message(static_cast<int>(code));
}

std::atomic<HANDLE> standardOutputLog{INVALID_HANDLE_VALUE};

/// A handle of its own for the standard output that "-" stands for
/// (INVALID_HANDLE_VALUE when it cannot be made); nullopt for a plain name.
std::optional<HANDLE> StandardOutputHandle(const std::string& fileName) {
  const HANDLE handle = standardOutputLog.load();
  if (handle == INVALID_HANDLE_VALUE || fileName != kStandardOutputLogName) return std::nullopt;
  return DuplicateForWriting(handle, FILE_FLAG_WRITE_ONLY_PIPES | FILE_FLAG_SOLE_WRITER);
}

}  // namespace

void SetStandardOutputLog(HANDLE handle) { standardOutputLog = handle; }

TLogStream::TLogStream(const std::string& fileName, std::uint16_t openMode, bool soleWriter) : FName(fileName) {
  const TOpenArguments open = Decode(openMode);
  if (const std::optional<HANDLE> standardOutput = StandardOutputHandle(fileName)) {
    FHandle = *standardOutput;
  } else {
    // A pipe opened for reading too would be its own reader: once the real
    // one has gone, writes would block for ever instead of failing.
    FHandle =
        CreateFileA(fileName, open.access, open.share, open.disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_ONLY_PIPES | (soleWriter ? FILE_FLAG_SOLE_WRITER : 0));
  }
  if (FHandle != INVALID_HANDLE_VALUE) {
    FPipe = GetFileType(FHandle) == FILE_TYPE_PIPE;
    return;
  }
  const std::uint32_t error = GetLastError();
  if (open.creates) {
    EFCreateError failure("Cannot create file " + fileName);
    SetCause(failure, error);
    throw failure;
  }
  throw EFOpenError("Cannot open file " + fileName);
}

TLogStream::~TLogStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

void TLogStream::SetSize(std::int32_t newSize) {
  Seek(newSize, 0);
  if (!SetEndOfFile(FHandle)) {
    const std::uint32_t code = GetLastError();
    throw EWin32Error(SystemErrorText(code), code);
  }
}

std::int32_t TLogStream::Read(void* buffer, std::int32_t count) {
  // A negative count would read far past the buffer.
  if (count < 0) return 0;
  std::uint32_t done = 0;
  if (!ReadFile(FHandle, buffer, static_cast<std::uint32_t>(count), &done)) return 0;
  return static_cast<std::int32_t>(done);
}

std::int32_t TLogStream::Write(const void* buffer, std::int32_t count) {
  // A negative count would write far past the buffer.
  if (count < 0) return 0;
  std::uint32_t done = 0;
  const bool written = WriteFile(FHandle, buffer, static_cast<std::uint32_t>(count), &done);
  FAccepted += done;
  return written ? static_cast<std::int32_t>(done) : 0;
}

std::int32_t TLogStream::Seek(std::int32_t offset, std::uint16_t origin) {
  return static_cast<std::int32_t>(SetFilePointer(FHandle, offset, nullptr, origin));
}

void TLogStream::WriteString(const std::string& text) {
  try {
    WriteAll(text);
  } catch (EWriteError& error) {
    SetCause(error, GetLastError());
    throw;
  }
}

void TLogStream::SetCause(Exception& failure, std::uint32_t error) const {
  if (error == ERROR_SUCCESS) return;
  // The layer's own code for a file another writer holds (EBUSY) would read
  // as a device's trouble.
  std::string cause = error == ERROR_SHARING_VIOLATION
                          ? "In use by another writer"
                          : Utf8ToCp1252(std::system_category().message(static_cast<int>(error)));
  // Standard output has no name of its own worth telling.
  const std::string file = FName != kStandardOutputLogName ? FName : std::string();
  if (!file.empty()) cause += ": " + file;
  failure.SetCause(std::move(cause), error, file);
}

void TLogStream::WriteAll(const std::string& text) {
  if (FPipe) {
    WritePieces(text);
    return;
  }
  constexpr std::size_t kMaxRequest = std::numeric_limits<std::int32_t>::max();
  std::size_t done = 0;
  do {
    const std::size_t piece = std::min(text.size() - done, kMaxRequest);
    WriteBuffer(text.data() + done, static_cast<std::int32_t>(piece));
    done += piece;
  } while (done < text.size());
  if (!text.empty()) WriteBehind();
}

/// A pipe takes as much as it has room for in one write, or up to PIPE_BUF
/// bytes once it is full: in such pieces, cut at line ends, the reader gets
/// long reads, and a cancelled wait for room leaves it with whole lines.
void TLogStream::WritePieces(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t limit = std::max<std::size_t>(PipeRoom(FHandle), PIPE_BUF);
    std::size_t piece = std::min(text.size() - done, limit);
    if (done + piece < text.size()) {
      const void* lineEnd = memrchr(text.data() + done, '\n', piece);
      if (lineEnd != nullptr)
        piece = static_cast<std::size_t>(static_cast<const char*>(lineEnd) + 1 - (text.data() + done));
    }
    WriteBuffer(text.data() + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
}

void TLogStream::CancelWrites() { CancelIoEx(FHandle, nullptr); }

void TLogStream::WriteBehind() {
  const std::int64_t end = Position();
  // A pipe has no position, and no cache to write behind.
  if (end < 0) return;
  if (!FWriteBehind.Written(FHandle, static_cast<std::uint64_t>(end))) throw EWriteError("Stream write error");
}

void TLogStream::KeepWritingBehind() {
  if (FWriteBehind.Step(FHandle)) return;
  EWriteError error("Stream write error");
  SetCause(error, GetLastError());
  throw error;
}

std::int64_t TLogStream::Position() {
  std::int32_t high = 0;
  const std::uint32_t low = SetFilePointer(FHandle, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
  return static_cast<std::int64_t>((std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | low);
}

bool TLogStream::CutBack(std::int64_t size) {
  std::int32_t high = static_cast<std::int32_t>(size >> 32);
  const std::uint32_t low = SetFilePointer(FHandle, static_cast<std::int32_t>(size & 0xFFFFFFFF), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
  return SetEndOfFile(FHandle);
}
