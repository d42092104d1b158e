#pragma once
// Where each of the device's buffers lies in the stream, and when the device
// hands it over: when it is full, or, once its first record is `flushNs`
// old, part-filled, as USB devices end a bulk transfer on a timeout. So a
// slow device still hands over what it has acquired every so often.
//
// Each buffer begins where the one before ended, so the plan is worked out
// in stream order and kept from the oldest buffer still wanted. A device
// fast enough to fill every buffer within `flushNs` never hands over a
// part-filled one, and its buffers are counted without being kept. Instants
// are the pacer's: a stream that pauses shifts them all alike.

#include <cstdint>
#include <deque>
#include <optional>

#include "simulator/pacer.h"

namespace simulator {

class BufferPlan {
 public:
  /// The buffers of a stream of `length` bytes, paced by `pacer` (none:
  /// each buffer full when asked for, and no instants), handed over
  /// part-filled after `flushNs` (none: only full).
  BufferPlan(std::uint64_t length, std::uint32_t chunk, std::optional<Pacer> pacer,
             std::optional<std::int64_t> flushNs);

  struct Buffer {
    std::uint64_t offset;
    std::uint32_t size;  // 0: past the stream's end
    std::int64_t dueNs;  // when it is handed over (the largest instant there is past the end)
  };

  /// Buffer `number`: one not forgotten.
  Buffer At(std::uint64_t number);
  /// The buffers before `number` are wanted no more.
  void Forget(std::uint64_t number);
  /// Whether some buffer may be handed over part-filled.
  bool Flushes() const { return FFlushNs.has_value(); }

 private:
  /// The buffer that begins at `offset` and is full when it holds `chunk`
  /// bytes or the stream has ended.
  Buffer Full(std::uint64_t offset) const;
  /// The buffer that begins at `offset`, handed over part-filled if it is
  /// not full once its first record is FFlushNs old.
  Buffer Flushed(std::uint64_t offset) const;
  /// The first instant by which the stream's byte `end - 1` is produced.
  std::int64_t ProducedBy(std::uint64_t end) const;
  /// Works out the buffer after the kept ones.
  Buffer PlanNext();

  std::uint64_t FLength;
  std::uint32_t FChunk;
  std::optional<Pacer> FPacer;
  std::optional<std::int64_t> FFlushNs;
  // When flushing: the buffers from number FFirst on worked out so far, and
  // where the one after them begins.
  std::uint64_t FFirst = 0;
  std::deque<Buffer> FKept;
  std::uint64_t FNextOffset = 0;
};

}  // namespace simulator
