#pragma once
// A log's file read in blocks from an offset, whole lines at a time: after
// each Read(), the lines from Data() to WholeEnd() are there to parse; the
// bytes after the last line end wait, kept, for the next block. The scan and
// the detail read both read through it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/plain_file.h"

/// No line of a log is longer; a longer one is damaged.
constexpr std::size_t LongestLogLine = 256;

class TBlockReader {
 public:
  /// Reads `file` from `offset` on, `block` bytes at a time.
  TBlockReader(const TPlainFile& file, std::uint64_t offset, std::size_t block);

  /// Reads the next block behind what is not used yet; the bytes read, 0 at
  /// the end of the file. What is not used must be at most a line long.
  std::size_t Read();
  /// The first byte not used yet, the end of what has been read, and the
  /// byte after the last line end between them (Data() when there is none).
  /// ParseLogLineAt may read up to LogLinePadding bytes past End().
  const char* Data() const noexcept { return FBuffer.data() + FUsed; }
  const char* End() const noexcept { return FBuffer.data() + FHave; }
  const char* WholeEnd() const noexcept { return FWholeEnd; }
  /// Marks the bytes before `p` as used.
  void Use(const char* p) noexcept;
  /// The file offset of `p`.
  std::uint64_t OffsetOf(const char* p) const noexcept {
    return FOffset + static_cast<std::uint64_t>(p - FBuffer.data());
  }

 private:
  void FindWholeEnd() noexcept;

  const TPlainFile& FFile;
  std::size_t FBlock;
  std::vector<char> FBuffer;
  std::size_t FUsed = 0, FHave = 0;
  std::uint64_t FOffset;  // of FBuffer[0]
  const char* FWholeEnd;
};
