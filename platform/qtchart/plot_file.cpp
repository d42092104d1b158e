#include "platform/qtchart/plot_file.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QSvgGenerator>
#include <cstdio>
#include <memory>

#include "platform/framework/exceptions.h"
#include "platform/qt/qt_style.h"
#include "platform/qtchart/strip_plot.h"

namespace {

/// Qt for a program that has not started it: on the offscreen platform,
/// which needs no display.
void StartQtOffscreen() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's notes on its set-up (no XDG_RUNTIME_DIR under cron) are not the
  // picture's business: the program reports its own failures.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  });
  static int argc = 1;
  static char name[] = "tarnwick";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: Qt's own objects would go after it.
  new QApplication(argc, argv);
}

bool SaveSvg(QCustomPlot& plot, const QString& path) {
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(QSize(PlotFileWidth, PlotFileHeight));
  svg.setViewBox(QRect(0, 0, PlotFileWidth, PlotFileHeight));
  QCPPainter painter;
  if (!painter.begin(&svg)) return false;
  plot.toPainter(&painter, PlotFileWidth, PlotFileHeight);
  return painter.end();
}

}  // namespace

void PlotToFile(const TChartFrame& frame, const std::string& path) {
  StartQtOffscreen();
  const QString name = FromModelText(path);
  const QString extension = QFileInfo(name).suffix().toLower();
  if (extension != "png" && extension != "svg" && extension != "pdf") {
    throw EFCreateError("Cannot create file " + path + ": the picture's name ends in .png, .svg or .pdf");
  }
  QCustomPlot plot;
  plot.resize(PlotFileWidth, PlotFileHeight);
  TStripPlot strips(plot);
  if (!frame.Figures.empty()) {
    QString title;
    for (const std::string& figure : frame.Figures) title += (title.isEmpty() ? "" : "    ") + FromModelText(figure);
    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, title));
  }
  strips.Draw(frame);
  plot.replot(QCustomPlot::rpImmediateRefresh);
  bool saved = false;
  if (extension == "png") saved = plot.savePng(name, PlotFileWidth, PlotFileHeight);
  if (extension == "pdf") saved = plot.savePdf(name, PlotFileWidth, PlotFileHeight);
  if (extension == "svg") saved = SaveSvg(plot, name);
  if (!saved) throw EFCreateError("Cannot create file " + path);
}
