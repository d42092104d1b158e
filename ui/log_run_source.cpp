#include "ui/log_run_source.h"

#include "viewer/log_scan.h"
#include "viewer/run_frame.h"

TLogRunSource::TLogRunSource(const std::vector<std::string>& files)
    : FTitle(files.empty() ? std::string() : files.front()),
      FScan(std::make_unique<TLogScan>(files)),
      FRecord(files.empty() ? TLogRunRecord{} : RunRecordOfLog(files.front())) {
  if (files.size() > 1) FTitle += " (+" + std::to_string(files.size() - 1) + ")";
}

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
  return total == 0 ? 100 : static_cast<int>(FScan->BytesRead() * 100 / total);
}

bool TLogRunSource::Finished() const { return FScan->Finished(); }

std::unique_ptr<TRunSource> TLogRunSource::Open(const std::vector<std::string>& files) {
  return std::make_unique<TLogRunSource>(files);
}
