#include "sigrok/volts_counts.h"

#include <cmath>

namespace sigrok {

TRangeSpan SpanOf(RangeCode code) noexcept {
  double high = 1.0;
  if (!(code & 2)) high *= 2.0;
  if (!(code & 4)) high *= 5.0;
  return (code & 1) ? TRangeSpan{-high, high} : TRangeSpan{0.0, high};
}

TCount VoltsToCount(double volts, RangeCode code) noexcept {
  if (std::isnan(volts)) return {0xFFFF, true};
  const TRangeSpan span = SpanOf(code);
  // The span is a power of two times 1 or 5 wide, so the scaled value is
  // exact for every count's own volts and rounding finds the count again.
  const double scaled = std::round((volts - span.FLow) / (span.FHigh - span.FLow) * 65536.0);
  if (scaled < 0.0) return {0, true};
  if (scaled > 65535.0) return {0xFFFF, true};
  return {static_cast<std::uint16_t>(scaled), false};
}

}  // namespace sigrok
