/*
 * Turns the session's state and the live envelope into one snapshot update per Publish call.
 * Figures gathers the numbers, with Rate measuring over a short history of record counts; Views
 * cuts the envelope into columns for each watched span. NoteRestart must run before Views, because
 * every view carries the generation it sets. Status lines collect in FNewLines between calls.
 */
#include "serve/run_publisher.h"

#include "acquisition/acquisition_session.h"
#include "core/envelope.h"
#include "core/range_codes.h"

namespace {

constexpr double kTicksPerSecond = static_cast<double>(TEnvelope::TicksPerSecond);

float Volts(std::uint16_t count, RangeCode code) { return static_cast<float>(CountsToVolts(count, code)); }

}  // namespace

TRunPublisher::TRunPublisher(TRunSnapshot& snapshot, std::function<std::string(const std::string&)> toUtf8)
    : FSnapshot(snapshot), FToUtf8(std::move(toUtf8)) {}

// The line is compared whole and before its conversion, as OverrunLine is matched against the
// session's own text.
void TRunPublisher::AddStatusLine(const std::string& line) {
  if (line == OverrunLine) ++FOverruns;
  FNewLines.push_back(FToUtf8(line));
}

void TRunPublisher::Publish(const TAcquisitionSession& session, const TEnvelope* envelope) {
  const TRunFigures figures = Figures(session, envelope);
  std::map<int, TSpanView> views;
  if (envelope != nullptr) {
    NoteRestart(*envelope);
    views = Views(session, *envelope);
  }
  if (figures.Acquiring) {
    // The poll never waits: should a server thread hold the snapshot's lock
    // just now, this update is dropped, and the next one carries the lines.
    FSnapshot.TryUpdate(figures, std::move(views), std::move(FNewLines));
  } else {
    // How a run ended must reach the pages.
    FSnapshot.Update(figures, std::move(views), std::move(FNewLines));
  }
  FNewLines.clear();
}

TRunFigures TRunPublisher::Figures(const TAcquisitionSession& session, const TEnvelope* envelope) {
  TRunFigures figures;
  figures.Acquiring = session.Acquiring();
  figures.Records = session.RecordsReceived();
  figures.Rate = Rate(figures.Records);
  // Without records there is no first or last tick to subtract, so DeviceSeconds keeps its
  // default.
  if (envelope != nullptr && envelope->Records() != 0) {
    figures.DeviceSeconds = static_cast<double>(envelope->LastTick() - envelope->FirstTick()) / kTicksPerSecond;
  }
  figures.LogFile = FToUtf8(session.LogFileName());
  figures.LogBytes = session.LogFileBytes().value_or(0);
  figures.QueuedBytes = session.LogQueuedBytes();
  figures.Overruns = FOverruns;
  const TSampleState& samples = session.Samples();
  figures.Volts[0] = samples.LastVolts0;
  figures.Volts[1] = samples.LastVolts1;
  for (int channel = 0; channel < 2; ++channel) {
    // The volts of the lowest and highest 16-bit counts are the two ends of the channel's present
    // range.
    figures.RangeVolts[channel][0] = CountsToVolts(0, samples.RangeCodes[channel]);
    figures.RangeVolts[channel][1] = CountsToVolts(0xFFFF, samples.RangeCodes[channel]);
  }
  return figures;
}

// Records per second, measured from the front of FHistory. Called every 50 ms, it drops the entry
// at 0 ms once the one at 50 ms is a second old, at 1050 ms, so the window stays about a second
// long. With slower calls two entries always remain, and the window is the time between them. A
// first call has only its own entry, no time has passed, and the rate is 0.
double TRunPublisher::Rate(std::uint64_t records) {
  const auto now = std::chrono::steady_clock::now();
  if (!FHistory.empty() && records < FHistory.back().second) FHistory.clear();  // a new run
  FHistory.emplace_back(now, records);
  // Keep one moment at least a second old, to measure from.
  while (FHistory.size() > 2 && now - FHistory[1].first >= std::chrono::seconds(1)) FHistory.pop_front();
  const auto& [then, before] = FHistory.front();
  const double seconds = std::chrono::duration<double>(now - then).count();
  return seconds > 0.0 ? static_cast<double>(records - before) / seconds : 0.0;
}

// Fewer records or another first tick means that the envelope began anew. The stream compares
// generations and resets a page whose columns belong to an older one.
void TRunPublisher::NoteRestart(const TEnvelope& envelope) {
  if (envelope.Records() < FEnvelopeRecords || envelope.FirstTick() != FEnvelopeFirstTick) ++FGeneration;
  FEnvelopeRecords = envelope.Records();
  FEnvelopeFirstTick = envelope.FirstTick();
}

std::map<int, TSpanView> TRunPublisher::Views(const TAcquisitionSession& session, const TEnvelope& envelope) {
  std::map<int, TSpanView> views;
  if (envelope.Records() == 0) return views;
  const RangeCode code0 = session.Samples().RangeCodes[0];
  const RangeCode code1 = session.Samples().RangeCodes[1];
  for (const int spanMs : FSnapshot.WatchedSpans()) {
    const std::uint64_t spanTicks = static_cast<std::uint64_t>(spanMs) * (TEnvelope::TicksPerSecond / 1000);
    TSpanView& view = views[spanMs];
    view.Level = TEnvelope::LevelFor(spanTicks, ViewPixels);
    view.Generation = FGeneration;
    // A column at this level spans 2^shift ticks, so shifting a tick right by it gives the
    // column's number: at a shift of 12, ticks 20480 to 24575 all give 5. These numbers do not
    // depend on where the span begins, which lets a stream ask only for columns from the last one
    // it sent.
    const int shift = TEnvelope::FinestShift + view.Level;
    view.FirstIndex = envelope.FirstTick() >> shift;
    envelope.Columns(view.Level, spanTicks, FColumns);
    view.Columns.reserve(FColumns.size());
    for (const TEnvelopeColumn& column : FColumns) {
      view.Columns.push_back({column.Start >> shift, Volts(column.Min0, code0), Volts(column.Max0, code0),
                              Volts(column.Min1, code1), Volts(column.Max1, code1)});
    }
  }
  return views;
}
