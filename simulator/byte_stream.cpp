/*
 * Copies a stretch of the stream into the caller's span, straight from the replayed bytes or by
 * generating the records that overlap it.
 */
#include "simulator/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace simulator {

void ByteStream::Copy(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (FReplayed) {
    std::memcpy(out.data(), FReplayed->data() + offset, out.size());
  } else {
    CopyGenerated(offset, out);
  }
}

void ByteStream::CopyGenerated(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // With 8-byte records, 20 bytes from offset 5 take 3 from record 0, all of records 1 and 2, and
  // 1 from record 3.
  std::uint64_t record = offset / kRecordBytes;
  const std::size_t skip = offset % kRecordBytes;
  std::size_t written = 0;
  if (skip != 0) {  // the first record is cut at the front
    const auto bytes = FGenerator->Bytes(record++);
    // A span that ends inside this same record takes less than the record's remainder.
    written = std::min(kRecordBytes - skip, out.size());
    std::memcpy(out.data(), bytes.data() + skip, written);
  }
  const std::size_t whole = (out.size() - written) / kRecordBytes;
  FGenerator->Fill(record, whole, out.data() + written);
  record += whole;
  written += whole * kRecordBytes;
  if (written < out.size()) {  // the last record is cut at the back
    const auto bytes = FGenerator->Bytes(record);
    std::memcpy(out.data() + written, bytes.data(), out.size() - written);
  }
}

}  // namespace simulator
