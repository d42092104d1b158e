#include "viewer/recorded_frame.h"

#include "core/number_text.h"
#include "platform/os/text.h"

namespace {

void ScaleToRange(TChartTrace& trace, int channel, const TRecordedRange& range) {
  trace.Caption = "A/D " + std::to_string(channel) + " " + Utf8ToCp1252(range.Caption);
  trace.Low = range.LowVolts;
  trace.High = range.HighVolts;
}

void AddFigures(const TRecordedRun& run, TChartFrame& frame) {
  const auto from = WallClockAt(run, frame.From), to = WallClockAt(run, frame.To);
  if (from && to) frame.Figures.push_back("Shown " + *from + " to " + *to);
  if (!run.Device.empty()) frame.Figures.push_back("Device " + Utf8ToCp1252(run.Device));
  if (run.NominalRate) frame.Figures.push_back("Rate " + CountText(*run.NominalRate) + " records/s");
  if (!run.Ended) {
    frame.Figures.push_back("The run did not end (its record has no end)");
  } else if (run.EndStatus != std::vector<std::string>{"Stopped."}) {
    for (const std::string& line : run.EndStatus) frame.Figures.push_back("Ended: " + Utf8ToCp1252(line));
  }
}

}  // namespace

TLogRunRecord RunRecordOfLog(const std::string& logName) {
  TLogRunRecord record;
  record.Run = ReadRunRecord(logName, record.Problem);
  return record;
}

void ApplyRunRecord(const TLogRunRecord& record, TChartFrame& frame) {
  if (!record.Problem.empty()) frame.Figures.push_back("Run record not read: " + record.Problem);
  if (!record.Run) return;
  const TRecordedRun& run = *record.Run;
  for (int channel = 0; channel < 2; ++channel) ScaleToRange(frame.Traces[channel], channel, run.Ranges[channel]);
  AddFigures(run, frame);
  if (run.FirstTimestamp) frame.WallClock = [run](double seconds) { return WallClockAt(run, seconds).value_or(""); };
}
