#pragma once
// The ring between libsigrok's thread, which writes records into it, and the
// program's thread, which takes them out as buffers.
//
// Safe to call from any thread: `FMutex` guards every member below it, and
// is held only to copy bytes in and to move positions, never while waiting.
// One thread writes and one takes.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace sigrok {

class TRecordRing {
 public:
  /// A ring of `capacity` bytes that hands over at most `maxBuffer` bytes at
  /// a time (both above 0).
  TRecordRing(std::size_t capacity, std::size_t maxBuffer);

  /// Appends `bytes` whole, or, when they do not fit beside what is filled
  /// and the buffer handed over last, nothing: the ring has overrun and
  /// takes nothing more. False once overrun.
  bool Write(std::span<const std::uint8_t> bytes);

  /// Gives back the buffer handed over last, then hands over the oldest
  /// filled bytes (possibly none). They stay valid until the next Take or
  /// Clear.
  std::span<const std::uint8_t> Take();

  /// Drops every filled byte and gives back the buffer handed over last.
  void Clear();

  bool Overrun() const;

 private:
  mutable std::mutex FMutex;  // guards all below
  std::vector<std::uint8_t> FBytes;
  std::size_t FMaxBuffer;
  std::size_t FTail = 0;    // the oldest byte not given back
  std::size_t FFilled = 0;  // bytes from the tail on, the held buffer included
  std::size_t FHeld = 0;    // bytes of the buffer handed over last
  bool FOverrun = false;
};

}  // namespace sigrok
