#include "platform/qtchart/strip_plot.h"

#include <qcustomplot.h>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_style.h"

namespace {

const QColor kTraceColours[2] = {QColor(0x1F, 0x4E, 0xA8), QColor(0xC0, 0x39, 0x2B)};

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
    FStrips[i]->axis(QCPAxis::atBottom)->setRange(frame.From, frame.To);
    SetVoltsAxis(*FStrips[i]->axis(QCPAxis::atLeft), trace);
    FCaptions[i]->setText(FromModelText(trace.Caption));
  }
  QCPAxis& time = *FStrips[1]->axis(QCPAxis::atBottom);
  time.setNumberFormat("f");
  time.setNumberPrecision(TimeDecimals(frame.To - frame.From));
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
