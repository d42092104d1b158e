#pragma once
// The device's ring of buffers as stream positions: buffer n holds stream
// bytes [n * chunk, (n + 1) * chunk), so records split across buffers. Only
// positions are kept; the bytes are made when a buffer is handed over.

#include <cstdint>
#include <optional>

namespace simulator {

struct BufferSpan {
  std::uint64_t offset;
  std::uint32_t size;
};

class BufferRing {
 public:
  /// Buffers of `chunk` bytes; the ring holds `capacity` filled buffers.
  BufferRing(std::uint32_t chunk, std::uint32_t capacity) : FChunk(chunk), FCapacity(capacity) {}

  /// The device has produced the stream up to byte `bytes` (less than
  /// before changes nothing). When `streamEnded`, the stream has no more
  /// bytes and a short last buffer counts as filled. Once the filled buffers
  /// not yet taken would exceed the capacity, the ring has overrun and the
  /// device stops: the ring keeps what it holds and nothing more is produced.
  void Produce(std::uint64_t bytes, bool streamEnded);

  /// The oldest filled buffer not yet taken, if any.
  std::optional<BufferSpan> Take();

  /// Drops every filled buffer not yet taken.
  void DiscardFilled() { FTaken = Filled(); }

  /// Produce() then DiscardFilled(), without an overrun: nothing is left
  /// waiting in the ring.
  void Discard(std::uint64_t bytes, bool streamEnded);

  bool Overrun() const { return FOverrun; }
  /// Stream bytes produced so far.
  std::uint64_t Produced() const { return FProduced; }
  /// Stream bytes handed over or dropped so far.
  std::uint64_t TakenBytes() const;
  /// Buffers filled so far, and buffers handed over or dropped so far.
  std::uint64_t Filled() const;
  std::uint64_t Taken() const { return FTaken; }
  std::uint64_t Capacity() const { return FCapacity; }

 private:
  std::uint64_t FChunk;
  std::uint64_t FCapacity;
  std::uint64_t FProduced = 0;
  std::uint64_t FTaken = 0;  // buffers
  bool FEnded = false;
  bool FOverrun = false;
};

}  // namespace simulator
