#include "platform/qtchart/figures_line.h"

namespace {

const QString kGap = "     ";
/// Less room than this for the path, and the name alone would not show.
constexpr int kShortestPathChars = 12;

}  // namespace

QString FiguresLine(const std::vector<QString>& figures, const QString& logFile, const QFontMetrics& metrics,
                    int width) {
  QString line;
  for (const QString& figure : figures) line += (line.isEmpty() ? "" : kGap) + figure;
  if (!logFile.isEmpty()) {
    const QString head = line + (line.isEmpty() ? "" : kGap) + "File: ";
    const int room = width - metrics.horizontalAdvance(head);
    if (room >= kShortestPathChars * metrics.averageCharWidth()) {
      return head + metrics.elidedText(logFile, Qt::ElideLeft, room);
    }
    line = head + logFile;
  }
  return metrics.elidedText(line, Qt::ElideRight, width);
}
