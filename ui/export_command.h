#pragma once
// --export: the records of a recorded run's span written to a sigrok
// session file (.sr) or a log (.csv), without a window. The span is given
// as --plot's is, in seconds of device time; without --from and --to it is
// the whole run.

#include <optional>
#include <string>
#include <vector>

struct TExportRequest {
  std::vector<std::string> Files;
  std::string Output;
  std::optional<double> From, To;
  /// --log-encoding, when given: the exported log's header in UTF-8 (true)
  /// or Windows-1252; else as the run's.
  std::optional<bool> Utf8Header;
};

/// Reads the run and exports the span: every record from --from to --to,
/// and no more. Returns kExitStopped; kExitStopError when the run ended at
/// a fault (the export holds what came before it); kExitUsage when the
/// export or its record would overwrite one of the log's files or its
/// record (by any name), or the span lies outside the run or holds no
/// record; kExitStartFailed when the file cannot be written (nothing of it
/// is left). `message` says what went wrong, if anything (Windows-1252).
int ExportRun(const TExportRequest& request, std::string& message);
