#pragma once
// TLogStream: an unbuffered file stream over one file handle.
//
// The open mode is a 16-bit word of three fields: rights (bits 0-1: 0 read,
// 1 write, 2 or 3 both), sharing (bits 4-6: 0x00/0x10 none, 0x20 others may
// read, 0x30 others may write, 0x40-0x70 both) and disposition (bits 12-13:
// 0x0000 open existing, 0x1000 create new, 0x2000 open or create, 0x3000
// create or empty). 0xFFFF stands for 0x1022; the other bits are ignored.

#include <cstdint>
#include <optional>
#include <string>

#include "logwriter/write_behind.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/stream.h"
#include "platform/os/files.h"

/// The log file's mode: read and write, others may read and write, the file
/// is created or emptied.
constexpr std::uint16_t kLogFileOpenMode = 0x3042;

/// The log file name that stands for the program's standard output once
/// SetStandardOutputLog() has been given it.
constexpr const char* kStandardOutputLogName = "-";
/// From now on a log stream named kStandardOutputLogName writes to a handle
/// of its own for `handle`, at that file's position, emptying nothing, and
/// as the sole writer of a regular file, as a log file by name is;
/// INVALID_HANDLE_VALUE makes "-" a plain file name again. The caller keeps
/// `handle` open while log streams may be made.
void SetStandardOutputLog(HANDLE handle);

class TLogStream : public TStream {
 public:
  /// fileName is Windows-1252 text. Raises EFCreateError "Cannot create file
  /// <name>" when bit 0x1000 of the mode is set and the open fails, otherwise
  /// EFOpenError "Cannot open file <name>". The position starts at 0. A file
  /// that is not a regular file (a pipe) is opened for writing only, so that
  /// its writes fail once its reader has gone. With soleWriter, the open also
  /// fails while another soleWriter stream, in this process or another, has
  /// the file open (before anything is emptied); others are not affected.
  /// kStandardOutputLogName: see SetStandardOutputLog(). Its EFCreateError,
  /// and every EWriteError, carries the system's Cause().
  TLogStream(const std::string& fileName, std::uint16_t openMode, bool soleWriter = false);
  /// Closes the handle; writes nothing.
  ~TLogStream() override;
  TLogStream(const TLogStream&) = delete;
  TLogStream& operator=(const TLogStream&) = delete;

  // SetSize, Read and Seek make the log file a whole stream; the writer
  // itself only writes, and tests use the rest.

  /// Seek(newSize, 0), then the file ends there. Raises EWin32Error when the
  /// file cannot be cut or grown.
  void SetSize(std::int32_t newSize) override;
  /// One read; the bytes read, or 0 on failure. Raises nothing.
  std::int32_t Read(void* buffer, std::int32_t count) override;
  /// One write request; count on success, 0 on any failure (even after a
  /// partial write). Raises nothing.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  /// The new position, or -1 on failure. Raises nothing.
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;

  /// Writes every byte of text at the position: one WriteBuffer, so one
  /// write request per text (texts beyond 2 GiB - 1 take one per 2 GiB - 1).
  /// Then the bytes written so far are kept flowing to the disk (see
  /// TWriteBehind). Raises EWriteError "Stream write error" when not all of
  /// the text was written, or the disk could not take bytes written before.
  /// A pipe takes the text in pieces that it passes on whole, each ending
  /// at a line end where one fits (see CancelWrites).
  virtual void WriteString(const std::string& text);
  /// Ends a write that waits for room in a pipe, and every later one, with
  /// EWriteError; the pipe has then passed on whole pieces only. Regular
  /// files' writes end by themselves. Safe from any thread while the stream
  /// exists.
  void CancelWrites();
  /// Bytes the system has accepted from this stream's writes in all, those
  /// of writes that failed part-way included.
  std::uint64_t BytesAccepted() const { return FAccepted; }

  /// When KeepWritingBehind() is due even without a text to write; nullopt
  /// while every byte written is on the disk (always, for a pipe).
  std::optional<TWriteBehind::TClock::time_point> WriteBehindDue() const { return FWriteBehind.Due(); }
  /// Starts the writing of what was written since the last step and waits
  /// for what was started before (see TWriteBehind). Raises EWriteError when
  /// the disk could not take those bytes.
  void KeepWritingBehind();

  /// The position, past 2 GiB too; -1 where there is none (a pipe).
  std::int64_t Position();
  /// The file ends at `size`, and the position moves there. False when the
  /// file cannot be cut (a pipe). Raises nothing.
  bool CutBack(std::int64_t size);

 private:
  void WriteBehind();
  void WritePieces(const std::string& text);
  void WriteAll(const std::string& text);
  /// Gives `failure` the system's error text for `error`, with the file name
  /// (nothing for ERROR_SUCCESS).
  void SetCause(Exception& failure, std::uint32_t error) const;

  std::string FName;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
  bool FPipe = false;
  std::uint64_t FAccepted = 0;
  TWriteBehind FWriteBehind;
};
