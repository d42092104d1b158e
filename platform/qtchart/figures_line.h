#pragma once
// The chart's figures and its log file as lines of text that fit a width, so
// that neither the figures' digits nor a deep folder widen the window, and
// no figure is cut short: the figures take as many lines as the width needs.

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

/// The figures set apart, as many to a line as fit in `width`; a figure too
/// wide for a line of its own is broken at its spaces (a word wider still
/// stays whole).
std::vector<QString> FigureLines(const std::vector<QString>& figures, const QFontMetrics& metrics, int width);
/// "Log file: " and the path, which loses its start (its folders) when too
/// wide, so that the file's own name stays.
QString LogFileLine(const QString& path, const QFontMetrics& metrics, int width);

/// The figures under a plot, a label a line: the first is named `name`, the
/// others `name` and their number from 2 ("Figures2"). As wide as its layout
/// gives it, never wider; as tall as its lines.
class TFigureLines : public QWidget {
 public:
  TFigureLines(const QString& name, QWidget* parent);

  void SetFigures(std::vector<QString> figures);
  const std::vector<QString>& Figures() const { return FFigures; }
  /// The lines as shown, one "\n" between two.
  QString Text() const;
  /// The lines shown.
  int LineCount() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fit();

  QString FName;
  std::vector<QString> FFigures;
  std::vector<QLabel*> FLines;
};
