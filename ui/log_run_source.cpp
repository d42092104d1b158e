/*
 * Serves a recorded log to the run window, translating between the window's seconds and the scan's
 * ticks. The scan reads in the background, so the span, the frames and the percentage follow how
 * far it has come, while the title and the run record are fixed at construction. Export() returns
 * an empty string on success and otherwise the text to show.
 */
#include "ui/log_run_source.h"

#include "export/span_export.h"
#include "files/plain_file_error.h"
#include "viewer/log_scan.h"
#include "viewer/run_frame.h"

TLogRunSource::TLogRunSource(const std::vector<std::string>& files)
    : FFiles(files),
      FTitle(files.empty() ? std::string() : files.front()),
      FScan(std::make_unique<TLogScan>(files)),
      FRecord(files.empty() ? TLogRunRecord{} : RunRecordOfLog(files.front())) {
  // Three files starting with run.csv give "run.csv (+2)".
  if (files.size() > 1) FTitle += " (+" + std::to_string(files.size() - 1) + ")";
}

// Defined here because the header only declares TLogScan, and deleting it needs the whole type.
TLogRunSource::~TLogRunSource() = default;

std::string TLogRunSource::Title() const { return FTitle; }

void TLogRunSource::Span(double& from, double& to) const {
  from = TicksToSeconds(FScan->FirstTick());
  to = TicksToSeconds(FScan->LastTick());
}

TChartFrame TLogRunSource::Frame(double from, double to, int pixels) {
  TChartFrame frame = RunFrame(*FScan, SecondsToTicks(from), SecondsToTicks(to), pixels);
  // A span about a record at time 0 begins before it.
  if (from < 0) frame.From = from;
  ApplyRunRecord(FRecord, frame);
  return frame;
}

int TLogRunSource::Percent() const {
  const std::uint64_t total = FScan->BytesTotal();
  // Rounded down, so 199 of 200 bytes give 99 and 100 means that everything was read. Nothing to
  // read counts as done, which also avoids a division by zero.
  return total == 0 ? 100 : static_cast<int>(FScan->BytesRead() * 100 / total);
}

bool TLogRunSource::Finished() const { return FScan->Finished(); }

std::unique_ptr<TRunSource> TLogRunSource::Open(const std::vector<std::string>& files) {
  return std::make_unique<TLogRunSource>(files);
}

std::string TLogRunSource::Export(double from, double to, const std::string& file, const std::atomic<bool>& cancel) {
  if (!ExportFormatOf(file)) return "An export is a sigrok session (.sr) or a log (.csv), not " + file + ".";
  // Checked before anything is written, since the export would destroy the log it reads from.
  if (const std::string overwritten = OverwrittenInput(FFiles, file); !overwritten.empty())
    return "The export would overwrite a file of the run: " + overwritten + ".";
  const TSpanRecords records = SpanRecords(*FScan, SecondsToTicks(from), SecondsToTicks(to));
  if (records.Count == 0) return "The span shown holds no record.";
  try {
    // The flag is passed by address, so a cancel set during the export can still end it.
    ExportSpan(*FScan, {FFiles, file, from, to, records, std::nullopt, &cancel});
  } catch (const EPlainFileError& error) {
    return ExportFailureText(error);
  } catch (const EExportCancelled& error) {
    return error.what();
  }
  return {};
}
