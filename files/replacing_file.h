#pragma once
// TReplacingFile: a file written whole or not at all, streamed: the bytes go
// to a new temporary file beside the file's name, and only Commit() flushes
// it to the disk and renames it over that name (through a symbolic link,
// over the file it names). Destroyed uncommitted, the temporary file goes
// and the old file stays as it was. For files too large to hold in memory
// first, as SaveWholeFile does.

#include <string>

#include "files/plain_file.h"

class TReplacingFile {
 public:
  /// Creates the temporary file for `path` (the system's bytes; `name` is
  /// how messages tell it). Only a regular file, or a new one, is replaced.
  /// Raises EPlainFileError, as a failure to create the file.
  TReplacingFile(const std::string& path, std::string name);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  TPlainFile& File() noexcept { return FFile; }
  /// The temporary file's path, for a writer that opens it by its name.
  const std::string& TemporaryPath() const noexcept { return FTemporary; }
  /// Flushes the temporary file and renames it over the file. Raises
  /// EPlainFileError, as a failure to create the file.
  void Commit();

 private:
  std::string FName;
  std::string FTarget;
  std::string FTemporary;
  TPlainFile FFile;
  bool FCommitted = false;
};
