#pragma once
// A file written whole or not at all: what a reader finds at its name is
// the old file or the new one, never a part of the new.

#include <string>
#include <string_view>

/// Writes `bytes` to the file at `path` (the system's bytes; `name` is how
/// messages tell it). A regular file, or a new one, is replaced: the bytes
/// go to a new temporary file beside it, flushed to the disk and renamed
/// over it (through a symbolic link, over the file it names); on a failure
/// the old file stays as it was and the temporary file goes. A FIFO or a
/// device is written directly, and opening does not wait for a FIFO's
/// reader (ENXIO when there is none). Raises EPlainFileError, as a failure
/// to create the file, whatever step failed.
void SaveWholeFile(const std::string& path, std::string_view bytes, const std::string& name);
