/*
 * Turns a tick span of a scanned log into a chart frame. The scan fills low/high columns at a
 * level chosen from the span and the pixel count, and these become times and two traces that share
 * one index. Each trace is scaled to its own extremes, while the figures describe the scan as a
 * whole, whatever span is shown.
 */
#include "viewer/run_frame.h"

#include <algorithm>
#include <cmath>

#include "core/envelope.h"
#include "core/number_text.h"

namespace {

constexpr double kTicksPerSecond = static_cast<double>(TEnvelope::TicksPerSecond);

void SetTrace(TChartTrace& trace, int channel, const std::vector<TRunColumn>& columns) {
  trace.Caption = "A/D " + std::to_string(channel);
  for (const TRunColumn& column : columns) {
    trace.Lows.push_back(channel == 0 ? column.Low0 : column.Low1);
    trace.Highs.push_back(channel == 0 ? column.High0 : column.High1);
  }
  // The log does not say the input range: the scale fits the trace, with a
  // margin of a twentieth, and a steady input is a line in the middle.
  double lowest = trace.Lows.empty() ? 0.0 : *std::min_element(trace.Lows.begin(), trace.Lows.end());
  double highest = trace.Highs.empty() ? 1.0 : *std::max_element(trace.Highs.begin(), trace.Highs.end());
  // Values from 1 to 3 get a margin of 0.1, so a scale of 0.9 to 3.1; for spreads under 0.1 the
  // floor of 0.005 keeps Low below High.
  const double margin = std::max((highest - lowest) / 20.0, 0.005);
  trace.Low = lowest - margin;
  trace.High = highest + margin;
}

std::string Figure(const std::string& name, const std::string& value) { return name + " " + value; }

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f s", seconds);
  return text;
}

}  // namespace

std::uint64_t SecondsToTicks(double seconds) noexcept {
  return seconds <= 0 ? 0 : static_cast<std::uint64_t>(std::llround(seconds * kTicksPerSecond));
}

double TicksToSeconds(std::uint64_t ticks) noexcept { return static_cast<double>(ticks) / kTicksPerSecond; }

TChartFrame RunFrame(const TLogScan& scan, std::uint64_t from, std::uint64_t to, int pixels) {
  TChartFrame frame;
  // An empty or reversed span becomes one tick, so the unsigned to - from below cannot wrap.
  to = std::max(to, from + 1);
  frame.From = TicksToSeconds(from);
  frame.To = TicksToSeconds(to);
  const int level = TRunEnvelope::LevelFor(to - from, pixels);
  std::vector<TRunColumn> columns;
  scan.Columns(level, from, to, columns);
  // Times mark the centre of a column, not its first tick.
  const double middle = static_cast<double>(TRunEnvelope::ColumnTicks(level)) / 2.0;
  for (const TRunColumn& column : columns)
    frame.Times.push_back((static_cast<double>(column.Start) + middle) / kTicksPerSecond);
  for (int channel = 0; channel < 2; ++channel) SetTrace(frame.Traces[channel], channel, columns);
  const std::uint64_t records = scan.Records();
  frame.Figures.push_back(Figure("Records", CountText(records)));
  if (records != 0) {
    frame.Figures.push_back(Figure("Run", SecondsText(TicksToSeconds(scan.LastTick() - scan.FirstTick()))));
  }
  // A total of 0 would divide by zero; the quotient is cut, so 999 of 1000 bytes shows 99 %.
  if (!scan.Finished() && scan.BytesTotal() != 0) {
    const auto percent = scan.BytesRead() * 100 / scan.BytesTotal();
    frame.Figures.push_back(Figure("Read", std::to_string(percent) + " %"));
  }
  const std::string problem = scan.Problem();
  if (!problem.empty()) frame.Figures.push_back(problem);
  return frame;
}
