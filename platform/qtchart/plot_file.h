#pragma once
// A picture of a chart frame in a file: the chart window's two strips, drawn
// without a display (Qt's offscreen platform), for reports and scripts.
// Include this header anywhere; only platform/qtchart's own files include
// Qt and QCustomPlot headers.

#include <string>

#include "platform/framework/chart.h"

/// The picture's width and height in pixels (PNG), or points (SVG, PDF).
constexpr int PlotFileWidth = 1200;
constexpr int PlotFileHeight = 700;
/// About as many pixels as a picture's strips are wide: columns to work out.
constexpr int PlotFileColumns = PlotFileWidth - 80;

/// Writes the frame's strips, with its figures as a title above them, to
/// `path`: PNG, SVG or PDF by its extension (case ignored); an SVG's or
/// PDF's title is the frame's LogFile. The file is replaced only by a whole
/// picture (a FIFO or device is written directly). Raises EFCreateError for
/// another extension or a file that cannot be written, with the system's
/// words and the file as its Cause() ("No space left on device: run.png").
/// Starts Qt on its offscreen platform when the program has not started Qt.
void PlotToFile(const TChartFrame& frame, const std::string& path);
