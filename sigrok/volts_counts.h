#pragma once
// Volts to counts under a range code: the exact inverse of CountsToVolts.

#include <cstdint>

#include "core/range_codes.h"

namespace sigrok {

struct TCount {
  std::uint16_t FValue;
  bool FClipped;  // outside the range, NaN or infinite
};

/// The count whose CountsToVolts is nearest `volts` (CountsToVolts of it
/// gives it back), clipped to 0 and 0xFFFF. NaN gives 0xFFFF, as an overload.
TCount VoltsToCount(double volts, RangeCode code) noexcept;

/// The volts that count 0 and count 0x10000 (one past the last) stand for.
struct TRangeSpan {
  double FLow;
  double FHigh;
};
TRangeSpan SpanOf(RangeCode code) noexcept;

}  // namespace sigrok
