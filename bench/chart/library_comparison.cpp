// QCustomPlot against Qt Charts: the time to redraw two strips of 1,000
// columns each (a window's width), each column drawn as its vertical extent,
// for a clean and a noisy signal, drawn as a line down and up through the
// columns and as a filled band between the lows and the highs. Prints the
// median and the 90th percentile of a frame: the data handed over, the axes
// moved on, and the widget repainted.
#include <qcustomplot.h>
#include <QApplication>
#include <QtCharts>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kColumns = 1000;

struct TEnvelope {
  std::vector<double> Times, Lows, Highs;
};

/// A sine scrolling by ten columns a frame, with noise when noisy.
TEnvelope Envelope(int frame, int channel, bool noisy) {
  TEnvelope e;
  // Seeded from frame and channel alone, so both libraries draw identical data: frame 3 of channel
  // 1 has seed 22 in either.
  std::mt19937 random(static_cast<unsigned>(frame * 7 + channel));
  std::uniform_real_distribution<double> noise(0, noisy ? 1.5 : 0.0);
  for (int i = 0; i < kColumns; ++i) {
    // Column 10 of frame 0 and column 0 of frame 1 both fall at 0.1, which makes the sine scroll;
    // the noise is drawn anew for each frame.
    const double t = (frame * 10 + i) * 0.01;
    const double v = (channel ? 3 : 5) * std::sin(t * 0.7 + channel);
    // The amplitude of 5 or 3 plus at most 1.5 of noise stays within the fixed axis of -10 to 10.
    // A clean signal has zero noise, so its lows equal its highs.
    const double a = noise(random);
    e.Times.push_back(t);
    e.Lows.push_back(v - a);
    e.Highs.push_back(v + a);
  }
  return e;
}

// Sorts its own copy and picks by index: of 100 frames, entries 50 and 90; of 50 frames, entries
// 25 and 45. `ms` must not be empty.
void Report(const char* library, bool noisy, bool band, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-11s %-5s %-12s median %6.2f ms, 90th percentile %6.2f ms\n", library, noisy ? "noisy" : "clean",
              band ? "filled band" : "line", ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
}

void CustomPlot(bool noisy, bool band) {
  QCustomPlot plot;
  plot.resize(kColumns + 80, 460);
  // Drops the axis rectangle a new plot comes with, so that the two strips take rows 0 and 1 of an
  // empty layout.
  plot.plotLayout()->clear();
  QCPAxisRect* strips[2];
  QCPGraph* graphs[2][2] = {};
  for (int c = 0; c < 2; ++c) {
    strips[c] = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(c, 0, strips[c]);
    strips[c]->axis(QCPAxis::atLeft)->setRange(-10, 10);
    for (int g = 0; g < (band ? 2 : 1); ++g) {
      graphs[c][g] = plot.addGraph(strips[c]->axis(QCPAxis::atBottom), strips[c]->axis(QCPAxis::atLeft));
      graphs[c][g]->setPen(QPen(c ? Qt::red : Qt::blue));
      graphs[c][g]->setAntialiased(false);
    }
    if (band) {
      graphs[c][0]->setBrush(QBrush(c ? QColor(255, 0, 0, 80) : QColor(0, 0, 255, 80)));
      // The fill reaches from graph 0, the highs, to graph 1, the lows.
      graphs[c][0]->setChannelFillGraph(graphs[c][1]);
    }
  }
  plot.show();
  QApplication::processEvents();
  std::vector<double> ms;
  for (int frame = 0; frame < 120; ++frame) {
    const auto start = Clock::now();
    for (int c = 0; c < 2; ++c) {
      const TEnvelope e = Envelope(frame, c, noisy);
      const QVector<double> times(e.Times.begin(), e.Times.end());
      if (band) {
        // The final true says the keys are already sorted, which spares a sort; the times do
        // ascend.
        graphs[c][0]->setData(times, QVector<double>(e.Highs.begin(), e.Highs.end()), true);
        graphs[c][1]->setData(times, QVector<double>(e.Lows.begin(), e.Lows.end()), true);
      } else {
        QVector<double> keys, values;
        for (int i = 0; i < kColumns; ++i) {
          keys << e.Times[i] << e.Times[i];
          // Direction alternates so that the line goes on from the end where it stopped: column 0
          // runs high to low, column 1 low to high, column 2 high to low again.
          values << (i % 2 ? e.Lows[i] : e.Highs[i]) << (i % 2 ? e.Highs[i] : e.Lows[i]);
        }
        graphs[c][0]->setData(keys, values, true);
      }
      strips[c]->axis(QCPAxis::atBottom)->setRange(e.Times.front(), e.Times.back());
    }
    // Repaints before returning, so the drawing falls within the measured time instead of waiting
    // for the event loop.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    // The first 20 frames are warm-up and go uncounted, leaving 100.
    if (frame >= 20) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report("QCustomPlot", noisy, band, ms);
}

void QtCharts(bool noisy, bool band) {
  auto* chart = new QChart;
  chart->legend()->hide();
  // The view takes ownership of the chart, which in turn owns the axes and series added to it.
  QChartView view(chart);
  view.resize(kColumns + 80, 460);
  auto* x = new QValueAxis;
  auto* y = new QValueAxis;
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  y->setRange(-10, 10);
  QLineSeries* series[2][2];
  for (int c = 0; c < 2; ++c) {
    series[c][0] = new QLineSeries;
    series[c][1] = new QLineSeries;
    QAbstractSeries* shown =
        band ? static_cast<QAbstractSeries*>(new QAreaSeries(series[c][0], series[c][1])) : series[c][0];
    // The series has to belong to the chart before an axis can be attached to it.
    chart->addSeries(shown);
    shown->attachAxis(x);
    shown->attachAxis(y);
  }
  view.show();
  QApplication::processEvents();
  std::vector<double> ms;
  for (int frame = 0; frame < 60; ++frame) {
    const auto start = Clock::now();
    for (int c = 0; c < 2; ++c) {
      const TEnvelope e = Envelope(frame, c, noisy);
      QList<QPointF> first, second;
      for (int i = 0; i < kColumns; ++i) {
        if (band) {
          first << QPointF(e.Times[i], e.Highs[i]);
          second << QPointF(e.Times[i], e.Lows[i]);
        } else {
          first << QPointF(e.Times[i], i % 2 ? e.Lows[i] : e.Highs[i])
                << QPointF(e.Times[i], i % 2 ? e.Highs[i] : e.Lows[i]);
        }
      }
      series[c][0]->replace(first);
      if (band) series[c][1]->replace(second);
      // Both channels share this axis and have the same times, so setting it once a frame is
      // enough.
      if (c == 0) x->setRange(e.Times.front(), e.Times.back());
    }
    // Paints synchronously, where update() would only schedule the work outside the timing.
    view.viewport()->repaint();
    if (frame >= 10) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  Report("Qt Charts", noisy, band, ms);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform on construction. A platform already
  // named in the environment is kept; an empty one counts as unset.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication application(argc, argv);
  for (bool noisy : {false, true}) {
    for (bool band : {false, true}) {
      CustomPlot(noisy, band);
      QtCharts(noisy, band);
    }
  }
  return 0;
}
