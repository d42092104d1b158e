#include "ui/chart_settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/framework/exceptions.h"
#include "platform/framework/registry.h"
#include "ui/range_settings.h"

namespace {

// The stored values' names.
constexpr const char* kChartSpanValue = "ChartSpan";
constexpr const char* kChartAutoScaleValue = "ChartAutoScale";
constexpr const char* kChartWidthValue = "ChartWidth";
constexpr const char* kChartHeightValue = "ChartHeight";

/// The stored value, or fallback when it is missing or unusable.
int ReadOr(const TRegistry& registry, const char* name, int fallback) {
  try {
    return registry.ReadInteger(name);
  } catch (const Exception&) {
    return fallback;
  }
}

void Write(TRegistry& registry, const char* name, int value) {
  try {
    registry.WriteInteger(name, value);
  } catch (const Exception&) {
    // Not stored: the next start uses the default.
  }
}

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
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, false)) return settings;
  settings.SpanMilliseconds = NearestSpan(ReadOr(registry, kChartSpanValue, settings.SpanMilliseconds));
  settings.AutoScale = ReadOr(registry, kChartAutoScaleValue, 0) != 0;
  const int width = ReadOr(registry, kChartWidthValue, 0);
  const int height = ReadOr(registry, kChartHeightValue, 0);
  if (UsableSize(width, height)) {
    settings.Width = width;
    settings.Height = height;
  }
  registry.CloseKey();
  return settings;
}

void StoreChartSettings(const TChartSettings& settings) {
  TRegistry registry(KEY_READ | KEY_WRITE);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, true)) return;
  Write(registry, kChartSpanValue, settings.SpanMilliseconds);
  Write(registry, kChartAutoScaleValue, settings.AutoScale ? 1 : 0);
  if (settings.Width != 0 && settings.Height != 0) {
    Write(registry, kChartWidthValue, settings.Width);
    Write(registry, kChartHeightValue, settings.Height);
  }
  registry.CloseKey();
}
