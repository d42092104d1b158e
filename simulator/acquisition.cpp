#include "simulator/acquisition.h"

#include <algorithm>

namespace simulator {

Acquisition::Acquisition(ByteStream stream, std::uint32_t chunk, std::uint32_t ringBuffers,
                         std::optional<std::uint32_t> rate, std::int64_t startNs)
    : stream_(std::move(stream)), chunk_(chunk), ring_(chunk, ringBuffers), buffer_(chunk) {
  if (rate) pacer_.emplace(*rate, startNs);
}

void Acquisition::ProduceUntil(std::int64_t nowNs) {
  if (!pacer_) return;
  const std::uint64_t due = pacer_->RecordsDue(nowNs);
  const std::uint64_t length = stream_.Length();
  // Records of 8 bytes: a replayed file ends when its last byte is due.
  const std::uint64_t bytes = due >= length / kRecordBytes + 1 ? length : due * kRecordBytes;
  ring_.Produce(std::min(bytes, length), bytes >= length);
}

std::span<const std::uint8_t> Acquisition::Poll(std::int64_t nowNs) {
  if (pacer_) {
    ProduceUntil(nowNs);
  } else {
    const std::uint64_t length = stream_.Length();
    const std::uint64_t bytes = std::min(ring_.TakenBytes() + chunk_, length);
    ring_.Produce(bytes, bytes == length);
  }
  const std::optional<BufferSpan> next = ring_.Take();
  if (!next) return {};
  stream_.Copy(next->offset, std::span(buffer_.data(), next->size));
  return std::span(buffer_.data(), next->size);
}

void Acquisition::ClearFilled(std::int64_t nowNs) {
  ProduceUntil(nowNs);
  ring_.DiscardFilled();
}

bool Acquisition::Overrun(std::int64_t nowNs) {
  ProduceUntil(nowNs);
  return ring_.Overrun();
}

}  // namespace simulator
