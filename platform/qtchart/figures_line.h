#pragma once
// The chart's figures and its log file as lines of text that fit a width, so
// that neither the figures' digits nor a deep folder widen the window.

#include <QFontMetrics>
#include <QString>
#include <vector>

/// The figures set apart, losing the line's end when too wide for `width`.
QString FiguresLine(const std::vector<QString>& figures, const QFontMetrics& metrics, int width);
/// "Log file: " and the path, which loses its start (its folders) when too
/// wide, so that the file's own name stays.
QString LogFileLine(const QString& path, const QFontMetrics& metrics, int width);
