#include "platform/qtchart/plot_file.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "files/plain_file_error.h"
#include "files/whole_file.h"
#include "platform/framework/exceptions.h"
#include "platform/os/text.h"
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

QByteArray SvgBytes(QCustomPlot& plot, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setTitle(title);
  svg.setSize(QSize(PlotFileWidth, PlotFileHeight));
  svg.setViewBox(QRect(0, 0, PlotFileWidth, PlotFileHeight));
  QCPPainter painter;
  if (!painter.begin(&svg)) return {};
  plot.toPainter(&painter, PlotFileWidth, PlotFileHeight);
  return painter.end() ? bytes : QByteArray();
}

/// One page of the picture's size in points, at 72 points an inch: a pixel
/// of the plot is a point of the page.
QByteArray PdfBytes(QCustomPlot& plot, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    pdf.setTitle(title);
    pdf.setCreator("Tarnwick");
    pdf.setResolution(72);
    pdf.setPageLayout(QPageLayout(
        QPageSize(QSizeF(PlotFileWidth, PlotFileHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    QCPPainter painter;
    if (!painter.begin(&pdf)) return {};
    plot.toPainter(&painter, PlotFileWidth, PlotFileHeight);
    if (!painter.end()) return {};
  }
  return bytes;
}

QByteArray PngBytes(QCustomPlot& plot) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return plot.toPixmap(PlotFileWidth, PlotFileHeight).save(&buffer, "PNG") ? bytes : QByteArray();
}

/// The picture's bytes, made whole in memory first: what reaches the file
/// is then only ever whole.
QByteArray PictureBytes(QCustomPlot& plot, const QString& extension, const QString& title) {
  if (extension == "png") return PngBytes(plot);
  if (extension == "pdf") return PdfBytes(plot, title);
  return SvgBytes(plot, title);
}

/// Raises EFCreateError naming the file, with the system's words as its
/// cause ("No space left on device: run.png").
[[noreturn]] void FailToWrite(const std::string& path, const EPlainFileError& error) {
  EFCreateError failure("Cannot create file " + path);
  // Opening does not wait for a FIFO's reader: say so, not "No such device".
  const std::string words = error.Errno() == ENXIO ? "Nothing reads from the FIFO" : Utf8ToCp1252(error.Words());
  failure.SetCause(words + ": " + path, static_cast<std::uint32_t>(error.Errno()), path);
  throw failure;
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
  const QByteArray bytes = PictureBytes(plot, extension, FromModelText(frame.LogFile));
  if (bytes.isEmpty()) throw EFCreateError("Cannot create file " + path);
  try {
    SaveWholeFile(Cp1252ToUtf8(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                  path);
  } catch (const EPlainFileError& error) {
    FailToWrite(path, error);
  }
}
