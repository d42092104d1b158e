/*
 * Packs figures greedily into lines measured with the font's metrics, and shows each line in a
 * label. SetFigures and every resize lead to Fit(), which works the lines out again from the
 * stored figures, so a wider window joins lines that a narrower one had split.
 */
#include "platform/qtchart/figures_line.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kGap = "     ";
const QString kLogFile = "Log file: ";

/// A text too wide for `width` broken at its spaces into lines that fit.
void BreakAtSpaces(const QString& text, const QFontMetrics& metrics, int width, std::vector<QString>& lines) {
  QString line;
  for (const QString& word : text.split(' ')) {
    const QString longer = line.isEmpty() ? word : line + ' ' + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty()) lines.push_back(line);
}

}  // namespace

std::vector<QString> FigureLines(const std::vector<QString>& figures, const QFontMetrics& metrics, int width) {
  std::vector<QString> lines;
  QString line;
  auto finish = [&] {
    // Only a figure alone on its line can be too wide here, since joined figures are measured
    // before they are accepted.
    if (metrics.horizontalAdvance(line) > width) {
      BreakAtSpaces(line, metrics, width, lines);
    } else if (!line.isEmpty()) {
      lines.push_back(line);
    }
  };
  for (const QString& figure : figures) {
    const QString longer = line.isEmpty() ? figure : line + kGap + figure;
    // At a width of 100, with figures of 40 and a gap of 10, two take 90 and stay together; a
    // third would make 140 and starts the next line.
    if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
      finish();
      line = figure;
    } else {
      line = longer;
    }
  }
  finish();
  return lines;
}

QString LogFileLine(const QString& path, const QFontMetrics& metrics, int width) {
  return kLogFile + metrics.elidedText(path, Qt::ElideLeft, width - metrics.horizontalAdvance(kLogFile));
}

// ---- The lines under a plot ----

TFigureLines::TFigureLines(const QString& name, QWidget* parent) : QWidget(parent), FName(name) {
  setObjectName(name + "Lines");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Its width comes from the window; its lines never ask for more.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  Fit();
}

void TFigureLines::SetFigures(std::vector<QString> figures) {
  FFigures = std::move(figures);
  Fit();
}

void TFigureLines::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fit();
}

void TFigureLines::Fit() {
  std::vector<QString> lines = FigureLines(FFigures, fontMetrics(), width());
  // One line at least, empty, so that the window's height does not jump.
  if (lines.empty()) lines.emplace_back();
  // Labels are added when lines outnumber them and never removed: spare ones are hidden below and
  // used again later.
  while (FLines.size() < lines.size()) {
    auto* label = new QLabel(this);
    // With one label present the next is number 2, so the first keeps the bare name.
    label->setObjectName(FLines.empty() ? FName : FName + QString::number(FLines.size() + 1));
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout()->addWidget(label);
    FLines.push_back(label);
  }
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (i < lines.size()) FLines[i]->setText(lines[i]);
    FLines[i]->setVisible(i < lines.size());
  }
}

QString TFigureLines::Text() const {
  QString text;
  for (const QLabel* line : FLines) {
    // isHidden() tells what Fit() set on the label itself, so the text is right even before the
    // window is shown.
    if (line->isHidden()) continue;
    text += (text.isEmpty() ? "" : "\n") + line->text();
  }
  return text;
}

int TFigureLines::LineCount() const {
  int count = 0;
  for (const QLabel* line : FLines) count += line->isHidden() ? 0 : 1;
  return count;
}
