/*
 * Turns a scope's divisions and a meter's range names into windows symmetric about 0 V, and picks
 * the window that fits a range code's span.
 */
#include "sigrok/range_chooser.h"

#include <charconv>

#include "sigrok/volts_counts.h"

namespace sigrok {

TVoltWindow ScopeWindow(double voltsPerDivision, int divisions) noexcept {
  // 0.5 V per division over 8 divisions gives -2 to 2 V.
  const double half = voltsPerDivision * divisions / 2.0;
  return {-half, half};
}

// `200 mV` reads as 200, then the space is skipped and 1e-3 applied: -0.2 to 0.2 V. A name without
// a leading number gives none.
std::optional<TVoltWindow> MeterWindow(std::string_view name) noexcept {
  double volts = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), volts);
  if (error != std::errc() || !(volts > 0)) return std::nullopt;
  std::string_view unit = name.substr(static_cast<std::size_t>(end - name.data()));
  while (unit.starts_with(' ')) unit.remove_prefix(1);
  double scale = 1;
  if (unit.starts_with("m")) {
    scale = 1e-3;
    unit.remove_prefix(1);
  } else if (unit.starts_with("k")) {
    scale = 1e3;
    unit.remove_prefix(1);
  }
  if (!unit.starts_with("V")) return std::nullopt;
  return TVoltWindow{-volts * scale, volts * scale};
}

std::optional<std::size_t> ChooseWindow(std::span<const TVoltWindow> windows, RangeCode code) noexcept {
  const TRangeSpan span = SpanOf(code);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const TVoltWindow& w = windows[i];
    if (w.FLow > span.FLow || w.FHigh < span.FHigh) continue;
    // Of equally narrow windows the first stays.
    if (!best || w.FHigh - w.FLow < windows[*best].FHigh - windows[*best].FLow) best = i;
  }
  return best;
}

}  // namespace sigrok
