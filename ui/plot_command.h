#pragma once
// --plot: a picture of a recorded run, drawn without a window. The run's
// files are read once; the picture shows the whole run, or the span that
// --from and --to give in seconds of device time (as the chart's axis).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/chart.h"

struct TPlotRequest {
  std::vector<std::string> Files;
  std::string Output;
  std::optional<double> From, To;
};

/// Draws a frame into the picture file (PlotToFile of the Qt chart); may throw.
using TPlotDrawer = std::function<void(const TChartFrame& frame, const std::string& path)>;

class TLogScan;

/// The span of ticks --from and --to ask for, the run's ends where not
/// given.
struct TRequestedSpan {
  std::uint64_t From = 0, To = 0;
};

/// Reads the run whole into `scan` and finds the span asked for. Returns 0,
/// or the exit status with `message` when there is nothing to show: a run
/// without records (kExitStopError, its fault), or a span outside it
/// (kExitUsage: "--from gives no part of the run (0.000000 s to 2.500000 s)").
int ScanRequestedSpan(TLogScan& scan, std::optional<double> from, std::optional<double> to, TRequestedSpan& span,
                      std::string& message);

/// Reads the run and draws it with `columns` columns. Returns kExitStopped,
/// kExitStopError when the run ended at a fault (the picture then shows what
/// came before it, and says so), or kExitUsage when the picture would
/// overwrite one of the log's files (by any name) or the span lies outside
/// the run. A span shorter than 20 µs, or one between records, is widened
/// until it holds a record; with --from or --to the heading gives the
/// span's figures. `message` says what went wrong, if anything
/// (Windows-1252).
int PlotRun(const TPlotRequest& request, int columns, const TPlotDrawer& draw, std::string& message);
