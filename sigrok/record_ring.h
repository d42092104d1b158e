#pragma once
// The ring between libsigrok's thread, which writes records into it, and the
// program's thread, which takes them out as buffers.
//
// Safe to call from any thread: `FMutex` guards every member below it, and
// is held only to copy bytes in and to move positions, never while waiting.
// One thread writes and one takes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace sigrok {

/// The ring's bytes for `rate` records per second: two seconds of records,
/// since drivers hand over up to about a second at once, but at least
/// 256 KiB and at most 256 MiB (0.34 s at 100,000,000 records/s), so that a
/// device faster than the program drains overruns rather than taking the
/// machine's memory. Whole records.
std::size_t RingCapacity(std::uint64_t rate);

class TRecordRing {
 public:
  /// A ring of `capacity` bytes that hands over at most `maxBuffer` bytes at
  /// a time (both above 0). Its pages are not touched until written: a
  /// large ring costs no time at the start.
  TRecordRing(std::size_t capacity, std::size_t maxBuffer);

  std::size_t Capacity() const { return FCapacity; }

  /// Appends `bytes` whole, or, when they do not fit beside what is filled
  /// and the buffer handed over last, nothing: the ring has overrun, takes
  /// nothing more and has ended. False once overrun or ended.
  bool Write(std::span<const std::uint8_t> bytes);

  /// Gives back the buffer handed over last, then hands over the oldest
  /// filled bytes (possibly none). They stay valid until the next Take or
  /// Clear.
  std::span<const std::uint8_t> Take();
  /// As Take; `ended` tells, in the same step, that nothing was handed over
  /// because the writer has ended and every byte has been taken.
  std::span<const std::uint8_t> Take(bool& ended);

  /// Drops every filled byte and gives back the buffer handed over last.
  void Clear();

  /// The writer will write no more: what is filled can still be taken.
  void MarkEnded();

  bool Overrun() const;

  /// The taker wants the acquisition stopped: the writer can skip its work.
  void AskToStop() { FStopAsked.store(true, std::memory_order_relaxed); }
  bool StopAsked() const { return FStopAsked.load(std::memory_order_relaxed); }

 private:
  std::size_t FCapacity;
  std::size_t FMaxBuffer;
  std::atomic<bool> FStopAsked = false;
  mutable std::mutex FMutex;  // guards all below
  std::unique_ptr<std::uint8_t[]> FBytes;
  std::size_t FTail = 0;    // the oldest byte not given back
  std::size_t FFilled = 0;  // bytes from the tail on, the held buffer included
  std::size_t FHeld = 0;    // bytes of the buffer handed over last
  bool FOverrun = false;
  bool FEnded = false;
};

}  // namespace sigrok
