#pragma once
// One continuous acquisition: the stream produced in real time (or a buffer
// per poll under `rate max`) into the ring, handed over a buffer at a time.
// Time is passed in, so tests drive it with any clock.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "simulator/buffer_ring.h"
#include "simulator/byte_stream.h"
#include "simulator/pacer.h"

namespace simulator {

class Acquisition {
 public:
  /// Paced at `rate` records per second from `startNs`, or one buffer per
  /// poll when `rate` is empty.
  Acquisition(ByteStream stream, std::uint32_t chunk, std::uint32_t ringBuffers,
              std::optional<std::uint32_t> rate, std::int64_t startNs);

  /// The oldest filled buffer at `nowNs`, or an empty span when none is
  /// ready. The bytes stay valid until the next call on this object.
  std::span<const std::uint8_t> Poll(std::int64_t nowNs);

  /// Drops the filled buffers not yet handed over.
  void ClearFilled(std::int64_t nowNs);

  /// Whether the ring has overrun by `nowNs`.
  bool Overrun(std::int64_t nowNs);

 private:
  void ProduceUntil(std::int64_t nowNs);

  ByteStream stream_;
  std::uint32_t chunk_;
  BufferRing ring_;
  std::optional<Pacer> pacer_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace simulator
