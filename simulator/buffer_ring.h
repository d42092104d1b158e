#pragma once
// The device's ring of buffers as stream positions: each buffer holds the
// stream bytes from the end of the one before, `chunk` of them when full,
// so records split across buffers. A device may hand over a part-filled
// buffer (Flush()), as USB devices end a bulk transfer on a timeout. Only
// positions are kept; the bytes are made when a buffer is handed over.

#include <cstdint>
#include <deque>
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

  /// Produce(), then the device hands over its part-filled buffer as it
  /// stands at byte `bytes`: the next buffer begins there.
  void Flush(std::uint64_t bytes);

  /// The oldest filled buffer not yet taken, if any.
  std::optional<BufferSpan> Take();

  /// Drops every filled buffer not yet taken.
  void DiscardFilled();

  /// Produce() then DiscardFilled(), without an overrun: nothing is left
  /// waiting in the ring.
  void Discard(std::uint64_t bytes, bool streamEnded);

  bool Overrun() const { return FOverrun; }
  /// Stream bytes produced so far.
  std::uint64_t Produced() const { return FProduced; }
  /// Stream bytes handed over or dropped so far.
  std::uint64_t TakenBytes() const { return FTakenBytes; }
  /// Buffers filled so far, and buffers handed over or dropped so far.
  std::uint64_t Filled() const { return FTaken + FFilledEnds.size(); }
  std::uint64_t Taken() const { return FTaken; }
  std::uint64_t Capacity() const { return FCapacity; }

 private:
  /// Where the last filled buffer ends: the next one begins there.
  std::uint64_t FilledEnd() const { return FFilledEnds.empty() ? FTakenBytes : FFilledEnds.back(); }
  /// Fills the full buffers, and a short last one of an ended stream, that
  /// the bytes produced make.
  void FillProduced();
  /// The next buffer is filled up to `end`; false when that overran the ring.
  bool Fill(std::uint64_t end);

  std::uint64_t FChunk;
  std::uint64_t FCapacity;
  std::uint64_t FProduced = 0;
  std::uint64_t FTaken = 0;       // buffers
  std::uint64_t FTakenBytes = 0;  // where the oldest buffer not taken begins
  // Where each filled buffer not yet taken ends, oldest first: never more
  // than the capacity, so a late look at a fast device costs no more.
  std::deque<std::uint64_t> FFilledEnds;
  bool FEnded = false;
  bool FOverrun = false;
};

}  // namespace simulator
