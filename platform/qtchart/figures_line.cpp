#include "platform/qtchart/figures_line.h"

namespace {

const QString kGap = "     ";
const QString kLogFile = "Log file: ";

}  // namespace

QString FiguresLine(const std::vector<QString>& figures, const QFontMetrics& metrics, int width) {
  QString line;
  for (const QString& figure : figures) line += (line.isEmpty() ? "" : kGap) + figure;
  return metrics.elidedText(line, Qt::ElideRight, width);
}

QString LogFileLine(const QString& path, const QFontMetrics& metrics, int width) {
  return kLogFile + metrics.elidedText(path, Qt::ElideLeft, width - metrics.horizontalAdvance(kLogFile));
}
