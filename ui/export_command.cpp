#include "ui/export_command.h"

#include "export/span_export.h"
#include "files/plain_file_error.h"
#include "ui/command_line.h"
#include "ui/plot_command.h"
#include "viewer/log_scan.h"
#include "viewer/run_frame.h"

int ExportRun(const TExportRequest& request, std::string& message) {
  if (const std::string overwritten = OverwrittenInput(request.Files, request.Output); !overwritten.empty()) {
    message = "the export would overwrite a file of the run: " + overwritten;
    return kExitUsage;
  }
  TLogScan scan(request.Files);
  scan.WaitFinished();
  const std::string problem = scan.Problem();
  if (scan.Records() == 0) {
    message = problem.empty() ? "the log holds no records" : problem;
    return kExitStopError;
  }
  const std::uint64_t from = request.From ? SecondsToTicks(*request.From) : scan.FirstTick();
  const std::uint64_t to = request.To ? SecondsToTicks(*request.To) : scan.LastTick();
  if (from > scan.LastTick() || to < scan.FirstTick()) {
    message = OutsideTheRun(request.From.has_value(), request.To.has_value(), scan);
    return kExitUsage;
  }
  const TSpanRecords records = SpanRecords(scan, from, to);
  if (records.Count == 0) {
    message = "--from and --to give no record: the span lies between two of the run's records";
    return kExitUsage;
  }
  try {
    ExportSpan(scan, {request.Files, request.Output, request.From, request.To, records, request.Utf8Header});
  } catch (const EPlainFileError& error) {
    message = ExportFailureText(error);
    return kExitStartFailed;
  }
  message = problem;
  return problem.empty() ? kExitStopped : kExitStopError;
}
