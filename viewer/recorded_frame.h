#pragma once
// A recorded run's frame as its run record tells more of it: the strips
// scaled to the input ranges the run used, the wall clock of the span shown
// and of any time (for the readout), the device and its rate, and a run that
// did not end said so.

#include <optional>
#include <string>

#include "platform/framework/chart.h"
#include "viewer/run_record_file.h"

/// A log's run record as read once for its views: the run, or why its
/// record could not be read (both empty: it has none).
struct TLogRunRecord {
  std::optional<TRecordedRun> Run;
  std::string Problem;
};

/// The record beside the log whose first file is `logName`.
TLogRunRecord RunRecordOfLog(const std::string& logName);

/// Adds what `record` tells to `frame`, after its own figures; a record
/// that could not be read adds a figure saying why; none changes nothing.
void ApplyRunRecord(const TLogRunRecord& record, TChartFrame& frame);
