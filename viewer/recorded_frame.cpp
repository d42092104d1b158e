#include "viewer/recorded_frame.h"

#include <optional>
#include <vector>

#include "core/number_text.h"
#include "platform/os/text.h"

namespace {

void ScaleToRange(TChartTrace& trace, int channel, const TRecordedRange& range) {
  trace.Caption = "A/D " + std::to_string(channel) + " " + Utf8ToCp1252(range.Caption);
  trace.Low = range.LowVolts;
  trace.High = range.HighVolts;
}

/// Spans this long are shown to the second; the readout has milliseconds.
constexpr double kSecondsShownWhole = 10.0;

/// "Shown 2026-12-18 01:55:03 to 01:56:03": the date once when the span lies
/// within a day, milliseconds for a span shorter than kSecondsShownWhole.
/// The figures must stay short: on a small screen at a large scale every
/// line of them takes room from the strips.
std::optional<std::string> ShownFigure(const TRecordedRun& run, double from, double to) {
  auto start = WallClockAt(run, from), end = WallClockAt(run, to);
  if (!start || !end) return std::nullopt;
  if (to - from >= kSecondsShownWhole) {
    start->resize(start->rfind('.'));
    end->resize(end->rfind('.'));
  }
  const std::size_t date = start->find(' ') + 1;
  const bool sameDay = start->compare(0, date, *end, 0, date) == 0;
  return "Shown " + *start + " to " + (sameDay ? end->substr(date) : *end);
}

/// "[0] Simulated DAQ(8180), 100000 records/s", as much as is known.
std::optional<std::string> DeviceFigure(const TRecordedRun& run) {
  const std::string rate = run.NominalRate ? CountText(*run.NominalRate) + " records/s" : "";
  if (run.Device.empty()) return rate.empty() ? std::nullopt : std::optional<std::string>(rate);
  return Utf8ToCp1252(run.Device) + (rate.empty() ? "" : ", " + rate);
}

void AddFigures(const TRecordedRun& run, TChartFrame& frame) {
  if (auto device = DeviceFigure(run)) frame.Figures.push_back(*device);
  if (auto shown = ShownFigure(run, frame.From, frame.To)) frame.Figures.push_back(*shown);
  if (!run.Ended) {
    frame.Figures.push_back("Not ended");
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
  for (int channel = 0; channel < 2; ++channel) {
    if (run.Ranges[channel]) ScaleToRange(frame.Traces[channel], channel, *run.Ranges[channel]);
  }
  AddFigures(run, frame);
  if (run.FirstTimestamp) frame.WallClock = [run](double seconds) { return WallClockAt(run, seconds).value_or(""); };
}
