#pragma once
// The window of a recorded run: the chart's two strips over the whole run at
// first; the wheel and a box (drawn with the right button, or with Shift and
// the left) zoom down to single records, dragging pans, Home shows the
// whole run again, and under the cursor the time and both channels' volts
// are read out. A progress bar shows while the run is read in the
// background, and the view fills in meanwhile. "Open…" opens another run in
// a window of its own. Include this header anywhere; only platform/qtchart's
// own files include Qt and QCustomPlot headers.

#include <string>
#include <vector>

#include "platform/framework/run_source.h"

/// The program's way of opening a recorded log, for the live chart's
/// "Open…" control (which shows only once one is set).
void SetRunSourceFactory(TRunSourceFactory open);
const TRunSourceFactory& RunSourceFactory();

/// Opens the files with `open` in a new run window (Qt must be running).
/// Raises what `open` raises.
void OpenRunWindow(const TRunSourceFactory& open, const std::vector<std::string>& files);

/// --view: starts Qt, shows the files' run window, and runs until the last
/// window closes. Raises what `open` raises.
int RunViewer(const TRunSourceFactory& open, const std::vector<std::string>& files);
