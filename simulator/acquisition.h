#pragma once
// One continuous acquisition: the device side makes the buffers' bytes, the
// program side takes the filled ones in stream order. Which buffers are
// filled follows the clock (or one per poll under `rate max`); the bytes are
// made apart from that, ahead of time, so that whoever makes them (the
// library's own thread, or a test between calls) costs the program's polls
// nothing per record. Time is passed in, so tests drive it with any clock.
// Nothing here is locked: a caller with two threads serialises the calls,
// except Make(), which reads only the stream.
//
// A thread that makes the buffers may be kept from running for a while (a
// loaded machine). Told so, a buffer made later than half the ring's time
// after it was due pauses the stream for the rest, as if the device had
// paused: the buffers made at once never fill more than half the ring, and
// the program has the other half's time to take them.
//
// A paced device hands over a part-filled buffer once its first record is
// kFlushNs old (see BufferPlan), so at a slow rate the program still gets
// what was acquired every so often, and a stop loses no more than that.

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "simulator/buffer_plan.h"
#include "simulator/buffer_ring.h"
#include "simulator/byte_stream.h"
#include "simulator/pacer.h"

namespace simulator {

class Acquisition {
 public:
  /// Buffers are made this long before their last record is due.
  static constexpr std::int64_t kLeadNs = 4'000'000;
  /// Under `rate max`, this many buffers are made ahead of the program.
  static constexpr std::uint64_t kAheadUnderMax = 4;
  /// A paced buffer is handed over part-filled once its first record is this old.
  static constexpr std::int64_t kFlushNs = 100'000'000;

  /// Paced at `rate` records per second from `startNs`, or one buffer per
  /// poll when `rate` is empty. A paced buffer is handed over part-filled
  /// once its first record is `flushNs` old (none: only full).
  Acquisition(ByteStream stream, std::uint32_t chunk, std::uint32_t ringBuffers, std::optional<std::uint32_t> rate,
              std::int64_t startNs, std::optional<std::int64_t> flushNs = kFlushNs);

  // ---- The device side: making buffers ----

  /// A buffer to make: its number, its place in the stream, and storage.
  struct Fill {
    std::uint64_t number;
    std::uint64_t offset;
    std::uint32_t size;
    std::vector<std::uint8_t> bytes;
  };

  /// The next buffer to make by `nowNs`, if any: one at a time, each some
  /// kLeadNs before its last record is due (under `rate max`, kAheadUnderMax
  /// ahead of the program), and never one that the ring could not hold.
  std::optional<Fill> NextFill(std::int64_t nowNs);
  /// Makes the fill's bytes. Reads only the stream, which never changes, so
  /// it may run while another thread calls the rest.
  void Make(Fill& fill) const;
  /// Puts a made buffer in its place, or drops it if it was cleared meanwhile.
  void Commit(Fill fill);
  /// When NextFill() will have a buffer to make: an instant, or nothing when
  /// that waits for the program to take or clear buffers (or never comes).
  std::optional<std::int64_t> NextFillNs() const;
  /// Makes every buffer that NextFill() gives at `nowNs`, one after another.
  void MakeDue(std::int64_t nowNs);
  /// From now on, a buffer that NextFill() gives later than half the ring's
  /// time after it was due pauses the stream for the rest.
  void PauseWhenMadeLate() { FPausesWhenLate = true; }

  // ---- The program side ----

  /// The oldest filled buffer at `nowNs` once it is made, or an empty span.
  /// The bytes stay valid until the next Poll().
  std::span<const std::uint8_t> Poll(std::int64_t nowNs);

  /// Whether the last Poll() found a buffer filled under `rate max` that is
  /// not made yet, which a poll should wait for.
  bool Awaited() const;

  /// The instant the program's next buffer is due: no poll before it finds
  /// a buffer. The earliest instant there is under `rate max`, the latest
  /// when no more buffers will come.
  std::int64_t NextDueNs() const;

  /// Drops the filled buffers not yet handed over.
  void ClearFilled(std::int64_t nowNs);

  /// Whether the ring has overrun by `nowNs`.
  bool Overrun(std::int64_t nowNs);

  /// Whether, by `nowNs`, the ring has overrun or the stream is used up, and
  /// every buffer filled before that has been handed over.
  bool Ended(std::int64_t nowNs);
  /// Whether buffers are made that the program has not taken yet.
  bool HoldsMadeBuffers() const { return !FReady.empty(); }

 private:
  /// Stream bytes produced by `nowNs`.
  std::uint64_t DueBytes(std::int64_t nowNs) const;
  /// The instant by which buffer `number` is filled.
  std::int64_t DueInstant(std::uint64_t number) const;
  /// Whether the stream has a buffer `number`.
  bool Exists(std::uint64_t number) const { return FPlan.At(number).size > 0; }
  /// Pauses the stream when buffer `number` is made after it was due.
  void PauseIfLate(std::uint64_t number, std::int64_t nowNs);
  /// Buffers made (or dropped unmade) so far, in stream order.
  std::uint64_t Made() const { return FRing.Taken() + FReady.size(); }
  /// Moves the made buffers that the ring no longer holds to the spares.
  void DropTaken(std::uint64_t takenBefore);
  /// Whether buffer `number` may be made by `nowNs`.
  bool Wanted(std::uint64_t number, std::int64_t nowNs) const;
  /// The most buffers that may be made before the program takes or clears some.
  std::uint64_t Limit() const;
  /// Brings the ring up to `nowNs`, never more than a buffer past the made
  /// ones: a buffer due while it is still being made is not yet filled.
  void Advance(std::int64_t nowNs);
  /// The device hands over `buffer` as planned.
  void HandOver(const BufferPlan::Buffer& buffer);
  /// Fills and drops the buffers due by `nowNs` one by one, as planned.
  void DiscardPlanned(std::int64_t nowNs);

  ByteStream FStream;
  std::uint32_t FChunk;
  BufferRing FRing;
  mutable BufferPlan FPlan;  // works out buffers as they are asked for
  std::optional<Pacer> FPacer;
  bool FPausesWhenLate = false;
  std::int64_t FHalfRingNs = 0;                   // half the time the ring's records take
  std::int64_t FPausedNs = 0;                     // how long the stream has paused for buffers made late
  std::deque<std::vector<std::uint8_t>> FReady;   // made and not taken, from the ring's next buffer on
  bool FMaking = false;                           // a Fill is out
  std::vector<std::vector<std::uint8_t>> FSpare;  // storage to make buffers in
  std::vector<std::uint8_t> FHanded;              // what the last Poll() handed over
};

}  // namespace simulator
