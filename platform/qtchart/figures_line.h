#pragma once
// The chart's figures as one line of text that fits a width, so that the
// figures' digits never widen the window.

#include <QFontMetrics>
#include <QString>
#include <vector>

/// The figures set apart, then "File: " and the log file, if any. Too wide
/// for `width` pixels, the log file's path loses its start first (its name
/// stays), then the line loses its end.
QString FiguresLine(const std::vector<QString>& figures, const QString& logFile, const QFontMetrics& metrics,
                    int width);
