#include "ui/plot_command.h"

#include <algorithm>

#include "ui/command_line.h"
#include "viewer/log_scan.h"
#include "viewer/run_frame.h"

int PlotRun(const TPlotRequest& request, int columns, const TPlotDrawer& draw, std::string& message) {
  TLogScan scan(request.Files);
  scan.WaitFinished();
  const std::string problem = scan.Problem();
  if (scan.Records() == 0) {
    message = problem.empty() ? "the log holds no records" : problem;
    return kExitStopError;
  }
  const std::uint64_t from = request.From ? SecondsToTicks(*request.From) : scan.FirstTick();
  const std::uint64_t to = request.To ? SecondsToTicks(*request.To) : scan.LastTick();
  if (from >= to || from > scan.LastTick() || to < scan.FirstTick()) {
    message = "--from and --to give no part of the run (" + std::to_string(TicksToSeconds(scan.FirstTick())) +
              " s to " + std::to_string(TicksToSeconds(scan.LastTick())) + " s)";
    return kExitUsage;
  }
  draw(RunFrame(scan, from, to, columns), request.Output);
  message = problem;
  return problem.empty() ? kExitStopped : kExitStopError;
}
