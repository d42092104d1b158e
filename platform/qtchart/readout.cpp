/*
 * Builds the readout's line from the time under the cursor and the volts both traces hold at the
 * column nearest to it.
 */
#include "platform/qtchart/readout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

QString SecondsText(double seconds) { return QString::number(seconds, 'f', 6) + " s"; }

QString VoltsText(double low, double high) {
  // Values less than half a millivolt apart show as one: 1.0000 and 1.0004 give "1.000 V".
  if (std::abs(high - low) < 5e-4) return QString::number(low, 'f', 3) + " V";
  return QString::number(low, 'f', 3) + " to " + QString::number(high, 'f', 3) + " V";
}

QString ChannelText(const TChartTrace& trace, std::size_t column) {
  QString text = VoltsText(trace.Lows[column], trace.Highs[column]);
  // Clipped may hold fewer entries than there are columns; a column beyond its end is not marked.
  if (column < trace.Clipped.size() && trace.Clipped[column] != 0) text += " (clipped)";
  return text;
}

}  // namespace

QString ReadoutText(const TChartFrame& frame, double seconds) {
  const QString time = frame.WallClock
                           ? SecondsText(seconds) + " (" + QString::fromStdString(frame.WallClock(seconds)) + ")"
                           : SecondsText(seconds);
  const std::vector<double>& times = frame.Times;
  if (times.empty()) return time;
  // The column nearest the time.
  auto at = std::lower_bound(times.begin(), times.end(), seconds);
  // With columns at 1, 2 and 3 s, 2.4 s finds 3 and steps back to 2; a tie keeps the later column,
  // and a time past the end takes the last.
  if (at == times.end() || (at != times.begin() && seconds - *(at - 1) < *at - seconds)) --at;
  const auto c = static_cast<std::size_t>(at - times.begin());
  return time + "    A/D 0: " + ChannelText(frame.Traces[0], c) + "    A/D 1: " + ChannelText(frame.Traces[1], c);
}
