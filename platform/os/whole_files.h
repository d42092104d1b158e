#pragma once
// Small files read and replaced whole, through the system-call seam: the
// settings store's key files. (Pictures of a run: files/whole_file.h.)

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

/// The contents of a regular file of at most maxSize bytes; nullopt when it
/// cannot be opened or read, or is something else (a pipe put in its place
/// cannot hang the caller).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize);

/// Replaces the file at path with text at once: the text goes to a new
/// temporary file beside it (with the given mode), which is flushed to the
/// disk and then renamed over the old one, so a reader sees the old file or
/// the new one, never a part. On any failure the old file is left as it
/// was, the temporary file is removed and the result is false.
bool ReplaceWholeFile(const std::string& path, const std::string& text, mode_t mode);
