#pragma once
// State of the sample data path: the current log writer, the range codes,
// the bytes carried between buffers, and the latest reading.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/log_sink.h"
#include "core/range_codes.h"

class TEnvelope;

/// Stream bytes after the last whole record processed: the start of a record
/// not yet complete, 0 to 7 bytes. Holds them in place, so keeping them
/// never allocates.
class TLeftover {
 public:
  static constexpr std::size_t Capacity = 7;

  std::size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  const std::uint8_t* data() const noexcept { return FBytes.data(); }
  void clear() noexcept { FSize = 0; }
  /// Replaces the contents; size at most Capacity.
  void assign(const std::uint8_t* bytes, std::size_t size) noexcept {
    std::memmove(FBytes.data(), bytes, size);
    FSize = static_cast<std::uint8_t>(size);
  }

 private:
  std::array<std::uint8_t, Capacity> FBytes{};
  std::uint8_t FSize = 0;
};

/// Used on the main thread only. Acquisition control sets LogThread and
/// RangeCodes and resets Leftover and LastTimestamp at Start; the block
/// processor rewrites Leftover and the Last values; the window shows them.
struct TSampleState {
  /// The log writer of the running acquisition, none when it is not logged.
  /// Not owned: acquisition control owns the writer from Start to Stop.
  TLogSink* LogThread = nullptr;
  /// Byte 0 is channel 0's code, byte 1 channel 1's, nothing between them:
  /// sent to the device as its configuration and read for every conversion.
  RangeCode RangeCodes[2] = {0, 0};
  TLeftover Leftover;
  /// Timestamp in microseconds of the latest decoded record.
  std::uint32_t LastTimestamp = 0;
  /// Volts of the latest decoded record; not reset at Start.
  double LastVolts0 = 0.0;
  double LastVolts1 = 0.0;
  /// Gets every decoded record for the live chart, logged or not; none
  /// without a chart. Not owned; emptied at Start.
  TEnvelope* Envelope = nullptr;
};
static_assert(sizeof(TSampleState::RangeCodes) == 2);
