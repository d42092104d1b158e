#include "ui/live_chart.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "acquisition/acquisition_control.h"
#include "core/range_codes.h"
#include "platform/framework/extctrls.h"
#include "platform/os/regional.h"

namespace {

constexpr double kTicksPerSecond = static_cast<double>(TEnvelope::TicksPerSecond);

/// The range groups' captions by range code ("±" is 0xB1).
const char* const kRangeCaptions[8] = {"0-10V", "\xB1" "10V", "0-5V", "\xB1" "5V",
                                       "0-2V",  "\xB1" "2V",  "0-1V", "\xB1" "1V"};

/// printf's text with the regional decimal symbol for ".".
template <class... TArgs>
std::string Regional(const char* format, TArgs... args) {
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  std::string result(text);
  std::replace(result.begin(), result.end(), '.', DecimalSymbol());
  return result;
}

std::string RateText(double perSecond) {
  if (perSecond >= 1e6) return Regional("%.2f M records/s", perSecond / 1e6);
  if (perSecond >= 1e3) return Regional("%.1f k records/s", perSecond / 1e3);
  return Regional("%.0f records/s", perSecond);
}

std::string MiBText(std::uint64_t bytes) { return Regional("%.1f MiB", static_cast<double>(bytes) / (1 << 20)); }

/// The axis of a range: from count 0 to the count above the last.
void NominalVolts(std::uint8_t code, double& low, double& high) {
  low = CountsToVolts(0, code);
  high = low + 2 * (CountsToVolts(0x8000, code) - low);
}

}  // namespace

std::string SpanCaption(int milliseconds) {
  if (milliseconds < 1000) return std::to_string(milliseconds) + " ms";
  if (milliseconds < 60'000) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds / 60'000) + " min";
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), 1, ' ');
  return digits;
}

TLiveChart::TLiveChart(std::unique_ptr<TChart> chart, const TLiveChartSources& sources)
    : chart_(std::move(chart)), sources_(sources) {
  sources_.Acquisition.Samples().Envelope = &envelope_;
  chart_->OnSpanChange = [this](int index) { SpanChanged(index); };
  chart_->OnScaleChange = [this](bool autoScale) { ScaleChanged(autoScale); };
  chart_->OnResize = [this] { DrawFrame(); };
}

TLiveChart::~TLiveChart() {
  StopFrames();
  sources_.Acquisition.Samples().Envelope = nullptr;
}

void TLiveChart::Restore() {
  settings_ = stored_ = RestoreChartSettings();
  std::vector<std::string> captions;
  for (int span : ChartSpans()) captions.push_back(SpanCaption(span));
  const auto& spans = ChartSpans();
  const auto selected = std::find(spans.begin(), spans.end(), settings_.SpanMilliseconds) - spans.begin();
  chart_->SetSpans(captions, static_cast<int>(selected));
  chart_->SetAutoScale(settings_.AutoScale);
  if (settings_.Width != 0) chart_->SetSize(settings_.Width, settings_.Height);
  chart_->Size(stored_.Width, stored_.Height);
  chart_->Show();
  DrawFrame();
}

void TLiveChart::AcquisitionChanged() {
  const bool acquiring = sources_.Acquisition.Acquiring();
  if (acquiring && frames_ == 0) {
    history_.clear();
    chart_->Show();  // back, if the operator closed it
    frames_ = Application->SetTimer(FrameCheck, [this] { FrameDue(); });
  } else if (!acquiring) {
    StopFrames();
  }
  DrawFrame();
}

void TLiveChart::FrameDue() {
  const auto since = std::chrono::steady_clock::now() - lastFrame_;
  if (since < FrameInterval) return;
  if (!sources_.Acquisition.CaughtUp() && since < LongestPutOff) return;
  DrawFrame();
}

void TLiveChart::StopFrames() {
  if (frames_ != 0 && Application != nullptr) Application->KillTimer(frames_);
  frames_ = 0;
}

void TLiveChart::Closing() {
  TChartSettings now = settings_;
  chart_->Size(now.Width, now.Height);
  if (now.Width == stored_.Width && now.Height == stored_.Height) return;
  settings_ = stored_ = now;
  StoreChartSettings(settings_);
}

void TLiveChart::SpanChanged(int index) {
  const auto& spans = ChartSpans();
  if (index < 0 || index >= static_cast<int>(spans.size())) return;
  settings_.SpanMilliseconds = spans[static_cast<std::size_t>(index)];
  std::vector<std::string> captions;
  for (int span : spans) captions.push_back(SpanCaption(span));
  chart_->SetSpans(captions, index);
  stored_.SpanMilliseconds = settings_.SpanMilliseconds;
  StoreChartSettings(stored_);
  DrawFrame();
}

void TLiveChart::ScaleChanged(bool autoScale) {
  settings_.AutoScale = stored_.AutoScale = autoScale;
  chart_->SetAutoScale(autoScale);
  StoreChartSettings(stored_);
  DrawFrame();
}

namespace {

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void TLiveChart::DrawFrame() {
  const auto start = std::chrono::steady_clock::now();
  lastFrame_ = start;
  const double cpu = ThreadCpuSeconds();
  chart_->Draw(Frame(chart_->PlotWidth()));
  ++costs_.Frames;
  costs_.CpuSeconds += ThreadCpuSeconds() - cpu;
  costs_.LongestSeconds = std::max(
      costs_.LongestSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TChartFrame TLiveChart::Frame(int pixels) {
  TChartFrame frame;
  const auto span = static_cast<std::uint64_t>(settings_.SpanMilliseconds) * (TEnvelope::TicksPerSecond / 1000);
  const double seconds = static_cast<double>(settings_.SpanMilliseconds) / 1000.0;
  const int level = TEnvelope::LevelFor(span, std::max(pixels, 1));
  envelope_.Columns(level, span, columns_);
  const bool any = envelope_.Records() != 0;
  // The trace fills the axis from the left until a span has passed, then scrolls.
  const double first = static_cast<double>(envelope_.FirstTick()) / kTicksPerSecond;
  const double last = static_cast<double>(envelope_.LastTick()) / kTicksPerSecond;
  frame.From = !any ? 0.0 : std::max(first, last - seconds);
  frame.To = frame.From + seconds;
  const double middle = static_cast<double>(TEnvelope::ColumnTicks(level)) / 2.0;
  frame.Times.reserve(columns_.size());
  for (const TEnvelopeColumn& column : columns_) {
    frame.Times.push_back((static_cast<double>(column.Start) + middle) / kTicksPerSecond);
  }
  // A run shows the ranges it ran with; before any, the groups' choices.
  const TSampleState& samples = sources_.Acquisition.Samples();
  const std::uint8_t codes[2] = {
      any ? samples.RangeCodes[0] : static_cast<std::uint8_t>(sources_.AD0RangeRadios.ItemIndex()),
      any ? samples.RangeCodes[1] : static_cast<std::uint8_t>(sources_.AD1RangeRadios.ItemIndex())};
  for (int channel = 0; channel < 2; ++channel) SetTrace(frame.Traces[channel], channel, codes[channel]);
  frame.Figures = Figures();
  return frame;
}

void TLiveChart::SetTrace(TChartTrace& trace, int channel, std::uint8_t rangeCode) const {
  const RangeCode code = rangeCode & 7;
  trace.Caption = "A/D " + std::to_string(channel) + "  " + kRangeCaptions[code];
  trace.Lows.reserve(columns_.size());
  trace.Highs.reserve(columns_.size());
  for (const TEnvelopeColumn& column : columns_) {
    // Volts rise with the count under every range: the extremes stay extremes.
    trace.Lows.push_back(CountsToVolts(channel == 0 ? column.Min0 : column.Min1, code));
    trace.Highs.push_back(CountsToVolts(channel == 0 ? column.Max0 : column.Max1, code));
  }
  double low, high;
  NominalVolts(code, low, high);
  trace.Low = low;
  trace.High = high;
  trace.TickStep = (high - low) / 4;  // the range's ends and middle are ticks
  if (!settings_.AutoScale || trace.Lows.empty()) return;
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
  const std::uint64_t records = envelope_.Records();
  figures.push_back("Records: " + GroupedNumber(records));
  figures.push_back("Rate: " + RateText(CurrentRate()));
  const double elapsed = static_cast<double>(envelope_.LastTick() - envelope_.FirstTick()) / kTicksPerSecond;
  figures.push_back("Device time: " + Regional("%.3f s", elapsed));
  const auto logBytes = sources_.Acquisition.LogFileBytes();
  figures.push_back("Log: " + (logBytes ? MiBText(*logBytes) : std::string("none")));
  const std::uint64_t queued = sources_.Acquisition.LogQueuedBytes();
  if (queued >= QueueShownFrom) figures.push_back("Queued: " + MiBText(queued));
  return figures;
}

double TLiveChart::CurrentRate() {
  const std::uint64_t records = envelope_.Records();
  const std::uint64_t last = envelope_.LastTick();
  if (records < 2 || last == envelope_.FirstTick()) return 0.0;
  if (history_.empty() || history_.back().second != records) history_.emplace_back(last, records);
  // Over about the last second of device time; from the first record until then.
  while (history_.size() > 2 && last - history_[1].first >= TEnvelope::TicksPerSecond) history_.pop_front();
  std::uint64_t fromTick = envelope_.FirstTick(), fromRecords = 1;
  if (history_.size() >= 2 && last - history_.front().first >= TEnvelope::TicksPerSecond / 5) {
    fromTick = history_.front().first;
    fromRecords = history_.front().second;
  }
  return static_cast<double>(records - fromRecords) * kTicksPerSecond / static_cast<double>(last - fromTick);
}
