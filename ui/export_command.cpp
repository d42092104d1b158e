/*
 * Exports in stages, each able to end the run with its own status: the overwrite check, the scan,
 * the choice of records, the writing. A run that ended at a fault is still exported, and the fault
 * is reported only afterwards.
 */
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
  TRequestedSpan span;
  if (const int status = ScanRequestedSpan(scan, request.From, request.To, span, message)) return status;
  const std::string problem = scan.Problem();
  const TSpanRecords records = SpanRecords(scan, span.From, span.To);
  // A span inside the run can still be empty: 0.2 to 0.4 with records at 0 and 1 second.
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
