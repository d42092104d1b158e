#pragma once
// The chart's two strips in a QCustomPlot: each channel's trace against its
// volts axis, with its caption above, sharing the time axis; a column where
// a record lay at its range's end is marked there, so that a clipped input
// shows as clipped. The chart's window and the pictures of a recorded run
// draw them alike.

#include "platform/framework/chart.h"

class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPItemText;
class QCustomPlot;

class TStripPlot {
 public:
  /// Lays the strips out in plot, which must outlive this.
  explicit TStripPlot(QCustomPlot& plot);

  /// Sets the traces, axes and captions of the frame; the plot's owner replots.
  void Draw(const TChartFrame& frame);
  QCPAxisRect& Strip(int index) const { return *FStrips[index]; }

 private:
  void SetUpStrip(int index);
  static void SetVoltsAxis(QCPAxis& axis, const TChartTrace& trace);
  void MarkClipped(int index, const TChartFrame& frame);

  QCustomPlot& FPlot;
  QCPAxisRect* FStrips[2] = {};
  QCPGraph* FTraces[2] = {};
  /// Per strip, the strokes along the range's top and bottom where columns
  /// are clipped.
  QCPGraph* FClippedHigh[2] = {};
  QCPGraph* FClippedLow[2] = {};
  QCPItemText* FCaptions[2] = {};
};
