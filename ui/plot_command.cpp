#include "ui/plot_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/envelope.h"
#include "platform/os/text.h"
#include "ui/command_line.h"
#include "viewer/log_scan.h"
#include "viewer/recorded_frame.h"
#include "viewer/run_frame.h"

namespace {

/// A span shorter than this is widened to it about its middle: 20 µs, the
/// run window's shortest.
constexpr std::uint64_t kShortestSpan = 20 * TLogScan::TicksPerMicrosecond;

/// The log's file that the picture's name also names (the same name, a
/// symbolic or a hard link: the same file), if any.
const std::string* InputNamedByOutput(const TPlotRequest& request) {
  struct stat output {};
  if (stat(Cp1252ToUtf8(request.Output).c_str(), &output) != 0) return nullptr;
  for (const std::string& file : request.Files) {
    struct stat input {};
    if (stat(Cp1252ToUtf8(file).c_str(), &input) == 0 && input.st_dev == output.st_dev &&
        input.st_ino == output.st_ino) {
      return &file;
    }
  }
  return nullptr;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f s", seconds);
  return text;
}

/// The span to draw: [from, to] widened about its middle, to the shortest
/// span at least and then doubling, until it holds a record, so that one is
/// drawn however short a span is asked for or however few records the run
/// has. It may begin before the device time's zero.
struct TDrawnSpan {
  std::int64_t From, To;  // ticks
  std::uint64_t FirstTick() const { return static_cast<std::uint64_t>(std::max<std::int64_t>(From, 0)); }
  std::uint64_t LastTick() const { return static_cast<std::uint64_t>(To); }
};

TDrawnSpan HoldARecord(const TLogScan& scan, std::uint64_t from, std::uint64_t to) {
  TDrawnSpan span{static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)};
  if (to - from >= kShortestSpan && scan.RecordsBetween(from, to) != 0) return span;
  const std::int64_t middle = span.From + (span.To - span.From) / 2;
  for (auto half = static_cast<std::int64_t>(kShortestSpan / 2);; half *= 2) {
    span = {middle - std::max(half, middle - span.From), middle + std::max(half, span.To - middle)};
    if (scan.RecordsBetween(span.FirstTick(), span.LastTick()) != 0 || half > (std::int64_t{1} << 60)) return span;
  }
}

/// A span's own figures in place of the whole run's.
void SetSpanFigures(const TLogScan& scan, const TDrawnSpan& span, TChartFrame& frame) {
  frame.Figures = {"Records " + std::to_string(scan.RecordsBetween(span.FirstTick(), span.LastTick())),
                   "Span " + SecondsText(frame.From) + " to " + SecondsText(frame.To)};
  const std::string problem = scan.Problem();
  if (!problem.empty()) frame.Figures.push_back(problem);
}

}  // namespace

int ScanRequestedSpan(TLogScan& scan, std::optional<double> from, std::optional<double> to, TRequestedSpan& span,
                      std::string& message) {
  scan.WaitFinished();
  if (scan.Records() == 0) {
    message = scan.Problem().empty() ? "the log holds no records" : scan.Problem();
    return kExitStopError;
  }
  span.From = from ? SecondsToTicks(*from) : scan.FirstTick();
  span.To = to ? SecondsToTicks(*to) : scan.LastTick();
  if (span.From > scan.LastTick() || span.To < scan.FirstTick()) {
    const std::string options = from && to ? "--from and --to give" : from ? "--from gives" : "--to gives";
    message = options + " no part of the run (" + SecondsText(TicksToSeconds(scan.FirstTick())) + " to " +
              SecondsText(TicksToSeconds(scan.LastTick())) + ")";
    return kExitUsage;
  }
  return 0;
}

int PlotRun(const TPlotRequest& request, int columns, const TPlotDrawer& draw, std::string& message) {
  if (const std::string* input = InputNamedByOutput(request)) {
    message = "the picture " + request.Output + " is the log's file " + *input + ": it would be overwritten";
    return kExitUsage;
  }
  TLogScan scan(request.Files);
  TRequestedSpan requested;
  if (const int status = ScanRequestedSpan(scan, request.From, request.To, requested, message)) return status;
  const std::string problem = scan.Problem();
  const TDrawnSpan span = HoldARecord(scan, requested.From, requested.To);
  TChartFrame frame = RunFrame(scan, span.FirstTick(), span.LastTick(), columns);
  frame.From = static_cast<double>(span.From) / static_cast<double>(TEnvelope::TicksPerSecond);
  if (request.From || request.To) SetSpanFigures(scan, span, frame);
  ApplyRunRecord(RunRecordOfLog(request.Files.front()), frame);
  frame.LogFile = request.Files.front();
  draw(frame, request.Output);
  message = problem;
  return problem.empty() ? kExitStopped : kExitStopError;
}
