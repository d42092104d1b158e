#include "platform/qtchart/strip_plot.h"

#include <qcustomplot.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/qt/qt_style.h"

namespace {

const QColor kTraceColours[2] = {QColor(0x1F, 0x4E, 0xA8), QColor(0xC0, 0x39, 0x2B)};
/// Clipped columns: apart from both traces' colours, a thick line along the
/// range's end, one stroke a run of clipped columns.
const QColor kClippedColour(0xE6, 0x8A, 0x00);
constexpr int kClippedPenWidth = 4;

QCPGraph* AddMarks(QCustomPlot& plot, QCPAxisRect& strip) {
  QCPGraph* marks = plot.addGraph(strip.axis(QCPAxis::atBottom), strip.axis(QCPAxis::atLeft));
  marks->setPen(QPen(kClippedColour, kClippedPenWidth, Qt::SolidLine, Qt::FlatCap));
  marks->setAdaptiveSampling(false);
  marks->setAntialiased(false);
  marks->setLayer("clipped");
  return marks;
}

/// Each run of columns with `flag` as a stroke at its volts, a column wide
/// at the least; runs apart by a gap (NaN).
void AddRuns(const TChartFrame& frame, const TChartTrace& trace, std::uint8_t flag, const std::vector<double>& volts,
             QVector<double>& times, QVector<double>& values) {
  const std::size_t columns = std::min(trace.Clipped.size(), frame.Times.size());
  const double half = columns > 1 ? (frame.Times[1] - frame.Times[0]) / 2 : 0.0;
  for (std::size_t c = 0; c < columns;) {
    if ((trace.Clipped[c] & flag) == 0) {
      ++c;
      continue;
    }
    const std::size_t first = c;
    while (c < columns && (trace.Clipped[c] & flag) != 0) ++c;
    times << frame.Times[first] - half << frame.Times[c - 1] + half << frame.Times[c - 1] + half;
    values << volts[first] << volts[first] << std::numeric_limits<double>::quiet_NaN();
  }
}

/// Decimals for the time axis's tick labels at a span of `seconds`: enough
/// for ticks about an eighth of the span apart.
int TimeDecimals(double seconds) { return std::clamp(static_cast<int>(std::ceil(-std::log10(seconds / 8.0))), 0, 6); }

}  // namespace

TStripPlot::TStripPlot(QCustomPlot& plot) : FPlot(plot) {
  FPlot.plotLayout()->clear();
  // One polyline call a trace, and nothing smoothed: the frame's time is the
  // polling thread's.
  FPlot.setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
  FPlot.setNotAntialiasedElements(QCP::aeAll);
  FPlot.setBackground(FPlot.palette().color(QPalette::Base));
  auto* margins = new QCPMarginGroup(&FPlot);
  for (int i = 0; i < 2; ++i) {
    FStrips[i] = new QCPAxisRect(&FPlot);
    FPlot.plotLayout()->addElement(i, 0, FStrips[i]);
    FStrips[i]->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    SetUpStrip(i);
  }
  // After both traces, which stay the plot's graphs 0 and 1; beneath them,
  // so that a mark never hides the trace's own extremes.
  FPlot.addLayer("clipped", FPlot.layer("main"), QCustomPlot::limBelow);
  for (int i = 0; i < 2; ++i) {
    FClippedHigh[i] = AddMarks(FPlot, *FStrips[i]);
    FClippedLow[i] = AddMarks(FPlot, *FStrips[i]);
  }
  FPlot.plotLayout()->setRowSpacing(4);
  // Only the lower strip labels the shared time axis.
  FStrips[0]->axis(QCPAxis::atBottom)->setTickLabels(false);
  FStrips[1]->axis(QCPAxis::atBottom)->setLabel("Device time (s)");
}

void TStripPlot::SetUpStrip(int index) {
  QCPAxisRect& strip = *FStrips[index];
  const QColor colour = kTraceColours[index];
  strip.setupFullAxesBox(false);
  for (QCPAxis* axis : {strip.axis(QCPAxis::atTop), strip.axis(QCPAxis::atRight)}) {
    axis->setTicks(false);
    axis->setTickLabels(false);
  }
  QCPAxis& volts = *strip.axis(QCPAxis::atLeft);
  volts.setLabel(QString("A/D %1 (V)").arg(index));
  volts.setLabelColor(colour);
  volts.setTickLabelColor(colour);
  volts.setNumberFormat("g");
  FTraces[index] = FPlot.addGraph(strip.axis(QCPAxis::atBottom), &volts);
  FTraces[index]->setPen(QPen(colour, 1));
  // Columns are about a pixel wide: smoothing would only blur the extremes,
  // and sampling them again would lose some.
  FTraces[index]->setAntialiased(false);
  FTraces[index]->setAdaptiveSampling(false);

  // The caption stands in a margin above the strip, never over its trace.
  QFont bold = FPlot.font();
  bold.setBold(true);
  FCaptions[index] = new QCPItemText(&FPlot);
  FCaptions[index]->setClipToAxisRect(false);
  FCaptions[index]->position->setType(QCPItemPosition::ptAxisRectRatio);
  FCaptions[index]->position->setAxisRect(&strip);
  FCaptions[index]->position->setCoords(0.0, 0.0);
  FCaptions[index]->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
  FCaptions[index]->setPadding(QMargins(0, 0, 0, 1));
  FCaptions[index]->setColor(colour);
  FCaptions[index]->setFont(bold);
  strip.setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
  strip.setMargins(QMargins(0, QFontMetrics(bold).height() + 2, 0, 0));
}

void TStripPlot::Draw(const TChartFrame& frame) {
  const int columns = static_cast<int>(frame.Times.size());
  for (int i = 0; i < 2; ++i) {
    const TChartTrace& trace = frame.Traces[i];
    // Down and up through every column: its vertical extent, and a line
    // from each column to the next.
    QVector<double> times(2 * columns), volts(2 * columns);
    for (int c = 0; c < columns; ++c) {
      times[2 * c] = times[2 * c + 1] = frame.Times[c];
      const bool down = c % 2 == 0;
      volts[2 * c] = down ? trace.Highs[c] : trace.Lows[c];
      volts[2 * c + 1] = down ? trace.Lows[c] : trace.Highs[c];
    }
    FTraces[i]->setData(times, volts, true);
    // A lone column is a point, which a line alone would not show.
    FTraces[i]->setScatterStyle(columns == 1 ? QCPScatterStyle(QCPScatterStyle::ssDisc, 7) : QCPScatterStyle());
    MarkClipped(i, frame);
    FStrips[i]->axis(QCPAxis::atBottom)->setRange(frame.From, frame.To);
    SetVoltsAxis(*FStrips[i]->axis(QCPAxis::atLeft), trace);
    FCaptions[i]->setText(FromModelText(trace.Caption));
  }
  QCPAxis& time = *FStrips[1]->axis(QCPAxis::atBottom);
  time.setNumberFormat("f");
  time.setNumberPrecision(TimeDecimals(frame.To - frame.From));
}

void TStripPlot::MarkClipped(int index, const TChartFrame& frame) {
  const TChartTrace& trace = frame.Traces[index];
  QVector<double> highTimes, highVolts, lowTimes, lowVolts;
  AddRuns(frame, trace, TChartTrace::ClippedHigh, trace.Highs, highTimes, highVolts);
  AddRuns(frame, trace, TChartTrace::ClippedLow, trace.Lows, lowTimes, lowVolts);
  FClippedHigh[index]->setData(highTimes, highVolts, true);
  FClippedLow[index]->setData(lowTimes, lowVolts, true);
}

void TStripPlot::SetVoltsAxis(QCPAxis& axis, const TChartTrace& trace) {
  axis.setRange(trace.Low, trace.High);
  auto fixed = axis.ticker().dynamicCast<QCPAxisTickerFixed>();
  if (trace.TickStep > 0) {
    if (fixed.isNull()) {
      fixed.reset(new QCPAxisTickerFixed);
      fixed->setScaleStrategy(QCPAxisTickerFixed::ssNone);
      axis.setTicker(fixed);
    }
    fixed->setTickStep(trace.TickStep);
  } else if (!fixed.isNull()) {
    axis.setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  }
}
