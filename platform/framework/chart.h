#pragma once
// TChart: a strip chart drawn by the backend in a window of its own beside a
// form. The program works out what to show (columns of extremes in volts,
// the axes' ranges, the figures as texts); the backend's plotting library
// draws the axes, ticks, labels and traces. A backend without a display has
// no chart (TBackend::CreateChart() gives none), so that a headless run
// computes nothing for one.
//
// Main thread only. Texts are Windows-1252.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// One channel's strip: a trace of columns against a volts axis.
struct TChartTrace {
  /// Names the trace, e.g. "A/D 0 \xB1" "10V".
  std::string Caption;
  /// The volts axis, with a tick every TickStep volts (0: where the
  /// plotting library finds round numbers).
  double Low = 0.0, High = 0.0;
  double TickStep = 0.0;
  /// Per column, the lowest and the highest volts in it.
  std::vector<double> Lows, Highs;
  /// Per column, whether a record in it lay at the range's lowest count
  /// (ClippedLow) or its highest (ClippedHigh), or both; empty: not known.
  static constexpr std::uint8_t ClippedLow = 1, ClippedHigh = 2;
  std::vector<std::uint8_t> Clipped;
};

struct TChartFrame {
  /// The time axis, in seconds of device time.
  double From = 0.0, To = 1.0;
  /// Per column, its time in seconds; the traces have as many columns.
  std::vector<double> Times;
  TChartTrace Traces[2];
  /// The run's figures, one text each, in the order shown.
  std::vector<std::string> Figures;
  /// The log file, with its folder, shown after the figures; empty for none.
  std::string LogFile;
  /// The wall clock at a time of the time axis, where the run's record
  /// tells it (the readout shows it beside the device time); none without.
  std::function<std::string(double seconds)> WallClock;
};

class TChart {
 public:
  virtual ~TChart() = default;

  /// Shows the chart's window beside its form, as soon as the form shows.
  virtual void Show() = 0;
  /// Draws the frame in place of the last one.
  virtual void Draw(const TChartFrame& frame) = 0;
  /// The plot's width in pixels: about as many columns as are worth drawing.
  virtual int PlotWidth() const = 0;
  /// The choices of the time span and the one selected.
  virtual void SetSpans(const std::vector<std::string>& captions, int selected) = 0;
  virtual void SetAutoScale(bool autoScale) = 0;
  /// The window's size in pixels, without its frame.
  virtual void Size(int& width, int& height) const = 0;
  virtual void SetSize(int width, int height) = 0;

  /// The operator picked span `index` (with the control or the mouse wheel).
  std::function<void(int index)> OnSpanChange;
  /// The operator switched the automatic vertical scale on or off.
  std::function<void(bool autoScale)> OnScaleChange;
  /// The plot's width changed: the columns are worth working out again.
  std::function<void()> OnResize;
};
