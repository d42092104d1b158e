#pragma once
// The strip chart drawn with QCustomPlot in a window of its own beside a form
// of the Qt backend. Include this header anywhere; only platform/qtchart's
// own files include Qt and QCustomPlot headers.
//
// Supports: two strips sharing the time axis, each trace drawn as the
// vertical extent of every column (a line through the columns' lowest and
// highest volts), its caption and volts axis in the trace's colour; a row of
// figures under the plot, elided to the window's width (the log file's
// folder first); a span control and an automatic-scale check box above it;
// the mouse wheel over the plot steps the span. The window opens beside its
// form's window (right of it when the screen has room, else left of it, else
// at the screen's right edge), at the form's height, whole on the screen, and
// keeps beside it while the form moves or is resized, until the operator
// moves the chart elsewhere. Closing the chart's window hides it; Show(), or
// Ctrl+G in the form's window, brings it back.
// Not yet: more than two traces; zooming or scrolling the time axis with the
// mouse (the span control and the wheel choose the span, the latest data
// is always at the right).

#include <memory>

#include "platform/framework/chart.h"

class TForm;

/// A chart beside form (which the Qt backend draws); the factory the program
/// gives TQtBackend.
std::unique_ptr<TChart> CreateQtChart(TForm& form);
