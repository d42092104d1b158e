/*
 * Keeps the live chart's span, scale mode and window size as stored integers and turns them back
 * into values the chart can use. Restoring starts from the defaults; the span is moved to the
 * nearest offered one, and the size is taken only as a usable pair. Storing writes under the same
 * names.
 */
#include "ui/chart_settings.h"

#include <algorithm>
#include <cstdlib>

#include "ui/stored_settings.h"

namespace {

// The stored values' names.
constexpr const char* kChartSpanValue = "ChartSpan";
constexpr const char* kChartAutoScaleValue = "ChartAutoScale";
constexpr const char* kChartWidthValue = "ChartWidth";
constexpr const char* kChartHeightValue = "ChartHeight";

// On a tie the first span in the list wins, so 75 gives 50 and not 100. The differences are taken
// in long long because a stored value near the limits of int would overflow it.
int NearestSpan(int milliseconds) {
  const std::vector<int>& spans = ChartSpans();
  return *std::min_element(spans.begin(), spans.end(), [milliseconds](int a, int b) {
    return std::llabs(static_cast<long long>(a) - milliseconds) < std::llabs(static_cast<long long>(b) - milliseconds);
  });
}

/// A window no smaller than usable and no larger than any screen.
bool UsableSize(int width, int height) { return width >= 200 && height >= 150 && width <= 16384 && height <= 16384; }

}  // namespace

const std::vector<int>& ChartSpans() {
  static const std::vector<int> spans = {10,    20,     50,     100,    200,    500,     1'000,   2'000,
                                         5'000, 10'000, 20'000, 30'000, 60'000, 120'000, 300'000, 600'000};
  return spans;
}

TChartSettings RestoreChartSettings() {
  TChartSettings settings;
  const TStoredSettings stored(TStoredSettings::TAccess::Read);
  if (!stored.Opened()) return settings;
  settings.SpanMilliseconds = NearestSpan(stored.Integer(kChartSpanValue).value_or(settings.SpanMilliseconds));
  settings.AutoScale = stored.Integer(kChartAutoScaleValue).value_or(0) != 0;
  const int width = stored.Integer(kChartWidthValue).value_or(0);
  const int height = stored.Integer(kChartHeightValue).value_or(0);
  // A missing value has become 0 and fails here, so width and height are taken together or both
  // stay 0.
  if (UsableSize(width, height)) {
    settings.Width = width;
    settings.Height = height;
  }
  return settings;
}

void StoreChartSettings(const TChartSettings& settings) {
  TStoredSettings stored(TStoredSettings::TAccess::Store);
  stored.StoreInteger(kChartSpanValue, settings.SpanMilliseconds);
  stored.StoreInteger(kChartAutoScaleValue, settings.AutoScale ? 1 : 0);
  if (settings.Width != 0 && settings.Height != 0) {
    stored.StoreInteger(kChartWidthValue, settings.Width);
    stored.StoreInteger(kChartHeightValue, settings.Height);
  }
}
