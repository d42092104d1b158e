#pragma once
// State of the sample data path: the current log writer, the bytes carried
// between buffers, and the latest reading. Process-wide; main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "logwriter/log_thread.h"

/// Stream bytes after the last whole record processed: the start of a record
/// not yet complete, 0 to 7 bytes. Holds them in place, so keeping them
/// never allocates.
class TLeftover {
 public:
  static constexpr std::size_t Capacity = 7;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  void clear() noexcept { size_ = 0; }
  /// Replaces the contents; size at most Capacity.
  void assign(const std::uint8_t* bytes, std::size_t size) noexcept {
    std::memmove(bytes_.data(), bytes, size);
    size_ = static_cast<std::uint8_t>(size);
  }

 private:
  std::array<std::uint8_t, Capacity> bytes_{};
  std::uint8_t size_ = 0;
};

/// The log writer of the running acquisition; none when it is not logged.
/// Set and released by acquisition control; the block processor only reads it.
extern std::unique_ptr<TLogThread> LogThread;
/// Emptied at Start; rewritten by ProcessBlock.
extern TLeftover Leftover;
/// Timestamp in microseconds of the latest decoded record; 0 at program
/// start and set to 0 at Start.
extern std::uint32_t LastTimestamp;
/// Volts of the latest decoded record; 0.0 at program start, not reset at Start.
extern double LastVolts0;
extern double LastVolts1;
