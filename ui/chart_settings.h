#pragma once
// The live chart's settings, kept between runs beside the range choices
// (same key): the time span, the scale mode and the chart window's size.
// Like the range choices, failures are never reported: an unusable stored
// value gives the default, and a setting that cannot be stored is not.

#include <vector>

struct TChartSettings {
  /// One of ChartSpans().
  int SpanMilliseconds = 10'000;
  bool AutoScale = false;
  /// The chart window's size; 0 for the chart's own.
  int Width = 0, Height = 0;

  bool operator==(const TChartSettings&) const = default;
};

/// The spans the chart offers, shortest first: 10 ms to 10 minutes.
const std::vector<int>& ChartSpans();

/// Reads the stored settings; writes nothing, creates no key. A stored span
/// that is not one of ChartSpans() becomes the nearest one.
TChartSettings RestoreChartSettings();

/// Stores every setting (ChartSpan in milliseconds, ChartAutoScale 0 or 1,
/// ChartWidth and ChartHeight unless 0), each write tried on its own.
void StoreChartSettings(const TChartSettings& settings);
