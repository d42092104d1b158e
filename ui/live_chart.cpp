/*
 * Turns the recorded envelope into chart frames and text figures, and decides when to draw them.
 * While a run acquires, a timer calls FrameDue(), which draws when enough time has passed and the
 * polls have caught up; changes of span, scale, size or run state call DrawFrame() directly.
 * Frame() fills FColumns first, because SetTrace() reads the columns from there for both channels.
 * FSettings is what the chart shows and FStored what the settings store is taken to hold, so
 * Closing() can tell whether the window's size has changed.
 */
#include "ui/live_chart.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "acquisition/acquisition_session.h"
#include "core/number_text.h"
#include "core/range_codes.h"
#include "logwriter/log_stream.h"
#include "platform/framework/extctrls.h"
#include "platform/os/regional.h"
#include "platform/os/text.h"
#include "ui/acquisition_control.h"

namespace {

constexpr double kTicksPerSecond = static_cast<double>(TEnvelope::TicksPerSecond);

/// printf's text with the regional decimal symbol for ".".
template <class... TArgs>
std::string Regional(const char* format, TArgs... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  std::string result(text);
  // Replaces every point in the text, so a format passed here must not contain one that is to
  // stay.
  std::replace(result.begin(), result.end(), '.', DecimalSymbol());
  return result;
}

// The unit is chosen before rounding: 12,345 gives "12.3 k records/s", and 999,960 gives "1000.0 k
// records/s", not "1.00 M records/s".
std::string RateText(double perSecond) {
  if (perSecond >= 1e6) return Regional("%.2f M records/s", perSecond / 1e6);
  if (perSecond >= 1e3) return Regional("%.1f k records/s", perSecond / 1e3);
  return Regional("%.0f records/s", perSecond);
}

std::string MiBText(std::uint64_t bytes) { return Regional("%.1f MiB", static_cast<double>(bytes) / (1 << 20)); }

/// The log file's name with its folder, so that the operator can find it.
std::string LogFileShown(const std::string& name) {
  // Tested first, since this name is no path and would otherwise get the folder in front of it.
  if (name == kStandardOutputLogName) return "standard output";
  if (name.starts_with('/')) return name;
  char folder[4096];
  // Without a readable working folder (removed, or longer than the buffer) the bare name is still
  // shown.
  if (getcwd(folder, sizeof folder) == nullptr) return name;
  return Utf8ToCp1252(folder) + "/" + name;
}

/// The axis of a range: from count 0 to the count above the last.
void NominalVolts(std::uint8_t code, double& low, double& high) {
  low = CountsToVolts(0, code);
  // Doubling the distance from count 0 to 0x8000 reaches 0x10000, the count above the last. With
  // -10 V at 0 and 0 V at 0x8000 the axis ends at -10 + 2 * 10 = 10 V.
  high = low + 2 * (CountsToVolts(0x8000, code) - low);
}

}  // namespace

// Whole units only, the remainder dropped: 2000 gives "2 s", but 1500 would give "1 s".
std::string SpanCaption(int milliseconds) {
  if (milliseconds < 1000) return std::to_string(milliseconds) + " ms";
  if (milliseconds < 60'000) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds / 60'000) + " min";
}

TLiveChart::TLiveChart(std::unique_ptr<TChart> chart, const TLiveChartSources& sources)
    : FChart(std::move(chart)), FSources(sources) {
  // The session keeps a plain pointer into this object, and the callbacks below capture `this`;
  // the object must therefore stay where it is, and the destructor must take the pointer back.
  FSources.Acquisition.Samples().Envelope = &FEnvelope;
  FChart->OnSpanChange = [this](int index) { SpanChanged(index); };
  FChart->OnScaleChange = [this](bool autoScale) { ScaleChanged(autoScale); };
  FChart->OnResize = [this] { DrawFrame(); };
}

TLiveChart::~TLiveChart() {
  StopFrames();
  FSources.Acquisition.Samples().Envelope = nullptr;
}

void TLiveChart::Restore() {
  // Both copies start out equal, so restoring gives no reason to store anything.
  FSettings = FStored = RestoreChartSettings();
  std::vector<std::string> captions;
  for (int span : ChartSpans()) captions.push_back(SpanCaption(span));
  const auto& spans = ChartSpans();
  const auto selected = std::find(spans.begin(), spans.end(), FSettings.SpanMilliseconds) - spans.begin();
  FChart->SetSpans(captions, static_cast<int>(selected));
  FChart->SetAutoScale(FSettings.AutoScale);
  // A width of 0 means that no size is stored; the chart then keeps its own.
  if (FSettings.Width != 0) FChart->SetSize(FSettings.Width, FSettings.Height);
  // The size the chart really has becomes the one to compare with, so that Closing() does not take
  // a size adjusted by the window for a change by the operator.
  FChart->Size(FStored.Width, FStored.Height);
  FChart->Show();
  DrawFrame();
}

void TLiveChart::AcquisitionChanged() {
  const bool acquiring = FSources.Acquisition.Acquiring();
  // The test for a running timer keeps a repeated call during a run from clearing the rate's
  // history or setting a second timer.
  if (acquiring && FFrames == 0) {
    FHistory.clear();
    FChart->Show();  // back, if the operator closed it
    FFrames = Application->SetTimer(FrameCheck, [this] { FrameDue(); });
  } else if (!acquiring) {
    StopFrames();
  }
  DrawFrame();
}

// FLastFrame also moves with frames drawn for a resize or a new setting, so those put off the
// timer's next one. If the polls are behind at 40 ms, the frame is tried again at the following
// checks and drawn regardless from 330 ms on.
void TLiveChart::FrameDue() {
  const auto since = std::chrono::steady_clock::now() - FLastFrame;
  if (since < FrameInterval) return;
  if (!FSources.Acquisition.CaughtUp() && since < LongestPutOff) return;
  DrawFrame();
}

void TLiveChart::StopFrames() {
  // The application may be gone before the chart is. Resetting the id makes a second call harmless
  // and lets the next run set its timer.
  if (FFrames != 0 && Application != nullptr) Application->KillTimer(FFrames);
  FFrames = 0;
}

void TLiveChart::Closing() {
  TChartSettings now = FSettings;
  FChart->Size(now.Width, now.Height);
  // Only the size is compared: the span and the scale were stored when they changed.
  if (now.Width == FStored.Width && now.Height == FStored.Height) return;
  FSettings = FStored = now;
  StoreChartSettings(FSettings);
}

void TLiveChart::SpanChanged(int index) {
  const auto& spans = ChartSpans();
  if (index < 0 || index >= static_cast<int>(spans.size())) return;
  FSettings.SpanMilliseconds = spans[static_cast<std::size_t>(index)];
  std::vector<std::string> captions;
  for (int span : spans) captions.push_back(SpanCaption(span));
  FChart->SetSpans(captions, index);
  // Only the span is copied. The size in FStored stays as it was, so that Closing() still notices
  // a resized window.
  FStored.SpanMilliseconds = FSettings.SpanMilliseconds;
  StoreChartSettings(FStored);
  DrawFrame();
}

void TLiveChart::ScaleChanged(bool autoScale) {
  FSettings.AutoScale = FStored.AutoScale = autoScale;
  FChart->SetAutoScale(autoScale);
  StoreChartSettings(FStored);
  DrawFrame();
}

namespace {

// Processor time of the calling thread alone; time spent waiting does not count, unlike in the
// wall clock that LongestSeconds uses.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void TLiveChart::DrawFrame() {
  const auto start = std::chrono::steady_clock::now();
  // Taken before drawing, so the interval runs from start to start: after a frame of 20 ms the
  // next is due 13 ms later.
  FLastFrame = start;
  const double cpu = ThreadCpuSeconds();
  FChart->Draw(Frame(FChart->PlotWidth()));
  ++FCosts.Frames;
  FCosts.CpuSeconds += ThreadCpuSeconds() - cpu;
  FCosts.LongestSeconds =
      std::max(FCosts.LongestSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TChartFrame TLiveChart::Frame(int pixels) {
  TChartFrame frame;
  const auto span = static_cast<std::uint64_t>(FSettings.SpanMilliseconds) * (TEnvelope::TicksPerSecond / 1000);
  const double seconds = static_cast<double>(FSettings.SpanMilliseconds) / 1000.0;
  // A plot without a width yet counts as one pixel, so the level is never asked for with zero or
  // fewer.
  const int level = TEnvelope::LevelFor(span, std::max(pixels, 1));
  FEnvelope.Columns(level, span, FColumns);
  const bool any = FEnvelope.Records() != 0;
  // The trace fills the axis from the left until a span has passed, then scrolls.
  const double first = static_cast<double>(FEnvelope.FirstTick()) / kTicksPerSecond;
  const double last = static_cast<double>(FEnvelope.LastTick()) / kTicksPerSecond;
  // With a span of 10 s and a first record at 0 s, a last record at 3 s shows 0 to 10 s, and one
  // at 12 s shows 2 to 12 s.
  frame.From = !any ? 0.0 : std::max(first, last - seconds);
  frame.To = frame.From + seconds;
  // A column stands at the middle of its ticks: one that starts at tick 100 and covers 8 is drawn
  // at 104.
  const double middle = static_cast<double>(TEnvelope::ColumnTicks(level)) / 2.0;
  frame.Times.reserve(FColumns.size());
  for (const TEnvelopeColumn& column : FColumns) {
    frame.Times.push_back((static_cast<double>(column.Start) + middle) / kTicksPerSecond);
  }
  // A run shows the ranges it ran with; before any, the groups' choices.
  const TSampleState& samples = FSources.Acquisition.Samples();
  const std::array<RangeCode, 2> chosen = RangeCodes(FSources.AD0RangeRadios, FSources.AD1RangeRadios);
  const std::uint8_t codes[2] = {any ? samples.RangeCodes[0] : chosen[0], any ? samples.RangeCodes[1] : chosen[1]};
  for (int channel = 0; channel < 2; ++channel) SetTrace(frame.Traces[channel], channel, codes[channel]);
  frame.Figures = Figures();
  if (FSources.Acquisition.LogFileBytes()) frame.LogFile = LogFileShown(FSources.Acquisition.LogFileName());
  return frame;
}

void TLiveChart::SetTrace(TChartTrace& trace, int channel, std::uint8_t rangeCode) const {
  // The mask keeps the index into the captions within 0 to 7.
  const RangeCode code = rangeCode & 7;
  trace.Caption = "A/D " + std::to_string(channel) + "  " + kRangeCaptions[code];
  trace.Lows.reserve(FColumns.size());
  trace.Highs.reserve(FColumns.size());
  trace.Clipped.reserve(FColumns.size());
  for (const TEnvelopeColumn& column : FColumns) {
    // Volts rise with the count under every range: the extremes stay extremes.
    trace.Lows.push_back(CountsToVolts(channel == 0 ? column.Min0 : column.Min1, code));
    trace.Highs.push_back(CountsToVolts(channel == 0 ? column.Max0 : column.Max1, code));
    trace.Clipped.push_back(static_cast<std::uint8_t>((column.ClippedLow(channel) ? TChartTrace::ClippedLow : 0) |
                                                      (column.ClippedHigh(channel) ? TChartTrace::ClippedHigh : 0)));
  }
  double low, high;
  NominalVolts(code, low, high);
  trace.Low = low;
  trace.High = high;
  trace.TickStep = (high - low) / 4;  // the range's ends and middle are ticks
  // The nominal axis stays without automatic scale, and also without columns, where the extremes
  // below would be read from empty lists.
  if (!FSettings.AutoScale || trace.Lows.empty()) return;
  trace.TickStep = 0;
  const double lowest = *std::min_element(trace.Lows.begin(), trace.Lows.end());
  const double highest = *std::max_element(trace.Highs.begin(), trace.Highs.end());
  // A margin of a twentieth, and at least half a percent of the range, so
  // that a steady input is a line in the middle, not a band of noise.
  const double margin = std::max((highest - lowest) / 20.0, (high - low) / 200.0);
  trace.Low = lowest - margin;
  trace.High = highest + margin;
}

std::vector<std::string> TLiveChart::Figures() {
  std::vector<std::string> figures;
  const std::uint64_t records = FEnvelope.Records();
  figures.push_back("Records: " + CountText(records));
  // A rate after Stop would be stale: the device no longer delivers.
  if (FSources.Acquisition.Acquiring()) figures.push_back("Rate: " + RateText(CurrentRate()));
  const double elapsed = static_cast<double>(FEnvelope.LastTick() - FEnvelope.FirstTick()) / kTicksPerSecond;
  figures.push_back("Device time: " + Regional("%.3f s", elapsed));
  const auto logBytes = FSources.Acquisition.LogFileBytes();
  figures.push_back("Log: " + (logBytes ? MiBText(*logBytes) : std::string("none")));
  const std::uint64_t queued = FSources.Acquisition.LogQueuedBytes();
  if (queued >= QueueShownFrom) figures.push_back("Queued: " + MiBText(queued));
  return figures;
}

double TLiveChart::CurrentRate() {
  const std::uint64_t records = FEnvelope.Records();
  const std::uint64_t last = FEnvelope.LastTick();
  // Two records at different ticks are needed, or there is no time to divide by.
  if (records < 2 || last == FEnvelope.FirstTick()) return 0.0;
  // A redraw without new records adds no entry.
  if (FHistory.empty() || FHistory.back().second != records) FHistory.emplace_back(last, records);
  // Over about the last second of device time; from the first record until then.
  while (FHistory.size() > 2 && last - FHistory[1].first >= TEnvelope::TicksPerSecond) FHistory.pop_front();
  // The first record marks the start of the time and is not counted: 1001 records over one second
  // are 1000 per second.
  std::uint64_t fromTick = FEnvelope.FirstTick(), fromRecords = 1;
  // The front is now the newest entry at least a second old, if there is one. With entries at 0,
  // 0.4, 0.9 and 1.5 s the rate runs from 0.4 s. A history shorter than a fifth of a second is
  // passed over for the run's start.
  if (FHistory.size() >= 2 && last - FHistory.front().first >= TEnvelope::TicksPerSecond / 5) {
    fromTick = FHistory.front().first;
    fromRecords = FHistory.front().second;
  }
  return static_cast<double>(records - fromRecords) * kTicksPerSecond / static_cast<double>(last - fromTick);
}
