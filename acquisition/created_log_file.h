#pragma once
// A log file that a Start created itself, so that a Start that fails can
// take it away again while it holds nothing but the header.
//
// Only a name that nothing had before the log writer opened it counts: an
// existing file that the writer emptied stays (its permissions, links and
// whoever has it open are the user's), as do standard output, a FIFO, a
// device, and the files of a split log other than the first.

#include <sys/types.h>

#include <optional>
#include <string>

class TCreatedLogFile {
 public:
  /// Before the log writer opens `name`: a file to watch when nothing (not
  /// even a dangling symbolic link) has that name yet, else nothing.
  static std::optional<TCreatedLogFile> BeforeOpening(const std::string& name);

  /// Once the writer has opened it: remembers which file it is. False when
  /// the name is no regular file of its own now (then nothing is removed).
  bool Opened();

  /// Once the writer is gone: removes the file when it is still the one
  /// opened and holds no more than `header` (a part of it, or nothing, when
  /// its write failed). Errors are ignored: the file then stays, as before.
  void RemoveIfOnly(const std::string& header) const;

 private:
  explicit TCreatedLogFile(std::string name) : FName(std::move(name)) {}
  /// Whether the name is the file Opened() found, with one link.
  bool StillOurs() const;

  std::string FName;  // Windows-1252
  dev_t FDevice = 0;
  ino_t FInode = 0;
  bool FKnown = false;
};
