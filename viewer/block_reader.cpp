/*
 * Slides a fixed buffer over a file: Read() moves the unused tail to the front and appends the
 * next block, so pointers taken before it go stale.
 */
#include "viewer/block_reader.h"

#include <cstring>

#include "viewer/log_lines.h"

TBlockReader::TBlockReader(const TPlainFile& file, std::uint64_t offset, std::size_t block)
    : FFile(file),
      FBlock(block),
      FBuffer(block + LongestLogLine + 2 * LogLinePadding),
      FOffset(offset),
      FWholeEnd(FBuffer.data()) {}

std::size_t TBlockReader::Read() {
  const std::size_t left = FHave - FUsed;
  std::memmove(FBuffer.data(), FBuffer.data() + FUsed, left);
  // With 300 of 400 bytes used at offset 1000, the buffer now starts at 1300 and reading goes on
  // at 1400.
  FOffset += FUsed;
  FUsed = 0;
  FHave = left;
  // Room for a block behind a line's worth of what is left; the padding
  // stays free for the parser.
  const std::size_t room = FBuffer.size() - 2 * LogLinePadding - FHave;
  const std::size_t got = FFile.PRead(FBuffer.data() + FHave, room < FBlock ? room : FBlock, FOffset + FHave);
  FHave += got;
  FindWholeEnd();
  return got;
}

void TBlockReader::Use(const char* p) noexcept {
  FUsed = static_cast<std::size_t>(p - FBuffer.data());
  // Keeps WholeEnd() from falling behind Data() when bytes past the last line end are used.
  if (FWholeEnd < p) FWholeEnd = p;
}

void TBlockReader::FindWholeEnd() noexcept {
  const auto* lastLf = static_cast<const char*>(memrchr(Data(), '\n', FHave - FUsed));
  FWholeEnd = lastLf ? lastLf + 1 : Data();
}
