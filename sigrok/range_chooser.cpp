#include "sigrok/range_chooser.h"

#include "sigrok/volts_counts.h"

namespace sigrok {

TVoltWindow ScopeWindow(double voltsPerDivision, int divisions) noexcept {
  const double half = voltsPerDivision * divisions / 2.0;
  return {-half, half};
}

std::optional<std::size_t> ChooseWindow(std::span<const TVoltWindow> windows, RangeCode code) noexcept {
  const TRangeSpan span = SpanOf(code);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const TVoltWindow& w = windows[i];
    if (w.FLow > span.FLow || w.FHigh < span.FHigh) continue;
    if (!best || w.FHigh - w.FLow < windows[*best].FHigh - windows[*best].FLow) best = i;
  }
  return best;
}

}  // namespace sigrok
