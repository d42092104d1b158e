#include "simulator/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace simulator {

void ByteStream::Copy(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (replayed_) {
    std::memcpy(out.data(), replayed_->data() + offset, out.size());
  } else {
    CopyGenerated(offset, out);
  }
}

void ByteStream::CopyGenerated(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::uint64_t record = offset / kRecordBytes;
  std::size_t skip = offset % kRecordBytes;  // the first record may be cut at the front
  std::size_t written = 0;
  while (written < out.size()) {
    const auto bytes = generator_->Bytes(record++);
    const std::size_t n = std::min(kRecordBytes - skip, out.size() - written);
    std::memcpy(out.data() + written, bytes.data() + skip, n);
    written += n;
    skip = 0;
  }
}

}  // namespace simulator
