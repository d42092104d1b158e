#pragma once
// The live chart of the main window: the envelope that the block processor
// fills with every record, what the chart shows of it (the last span of
// device time, each channel against the volts of its input range or an
// automatic scale) and the run's figures beneath. Redrawn up to 30 times a
// second while acquiring, from the main thread's loop between polls; the
// last view stays at Stop, the next Start clears it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/envelope.h"
#include "platform/framework/application.h"
#include "platform/framework/chart.h"
#include "ui/chart_settings.h"

class TAcquisitionSession;
class TRadioGroup;

/// What the chart reads. They must outlive the TLiveChart.
struct TLiveChartSources {
  TAcquisitionSession& Acquisition;
  /// The ranges shown before the first run (a run shows its own).
  const TRadioGroup& AD0RangeRadios;
  const TRadioGroup& AD1RangeRadios;
};

class TLiveChart {
 public:
  /// How long apart the frames are while acquiring: 30 a second.
  static constexpr std::chrono::milliseconds FrameInterval{33};
  /// How often a frame that is due looks whether the polls have caught up.
  static constexpr std::chrono::milliseconds FrameCheck{8};
  /// How long a frame waits for the polls to catch up before it is drawn
  /// anyway, so that a run at the program's limit still shows 3 a second.
  static constexpr std::chrono::milliseconds LongestPutOff{330};
  /// The writer's queue shows from this size on.
  static constexpr std::uint64_t QueueShownFrom = std::uint64_t{4} << 20;

  /// Hands the envelope to the block processor.
  TLiveChart(std::unique_ptr<TChart> chart, const TLiveChartSources& sources);
  /// Takes the envelope back and stops the frames.
  ~TLiveChart();
  TLiveChart(const TLiveChart&) = delete;
  TLiveChart& operator=(const TLiveChart&) = delete;

  /// Applies the stored settings (writing nothing) and shows the chart
  /// beside the window, with the first, empty frame.
  void Restore();
  /// After Start and Stop: frames run while acquiring; the last is drawn at Stop.
  void AcquisitionChanged();
  /// Stores the chart window's size when it changed.
  void Closing();

  /// Draws the frame of this moment.
  void DrawFrame();
  /// What DrawFrame() draws, for a plot `pixels` wide.
  TChartFrame Frame(int pixels);

  /// What drawing has cost so far: frames, the main thread's processor
  /// time in them, and the longest one (wall clock).
  struct TFrameCosts {
    std::uint64_t Frames = 0;
    double CpuSeconds = 0.0;
    double LongestSeconds = 0.0;
  };
  const TFrameCosts& FrameCosts() const { return FCosts; }

  const TChartSettings& Settings() const { return FSettings; }
  /// The operator's choices, as the chart's events report them.
  void SpanChanged(int index);
  void ScaleChanged(bool autoScale);

  TEnvelope& Envelope() { return FEnvelope; }
  TChart& Chart() { return *FChart; }

 private:
  void SetTrace(TChartTrace& trace, int channel, std::uint8_t rangeCode) const;
  std::vector<std::string> Figures();
  /// Records per second of device time over about the last second.
  double CurrentRate();
  void StopFrames();
  /// A frame's turn while acquiring: drawn once the polls have caught up
  /// with the device, so that it never lengthens a backlog in the ring.
  void FrameDue();

  std::unique_ptr<TChart> FChart;
  TLiveChartSources FSources;
  TEnvelope FEnvelope;
  TChartSettings FSettings;
  TChartSettings FStored;
  TTimerId FFrames = 0;
  std::chrono::steady_clock::time_point FLastFrame;
  std::vector<TEnvelopeColumn> FColumns;
  TFrameCosts FCosts;
  /// Device ticks and records at recent frames, for the rate.
  std::deque<std::pair<std::uint64_t, std::uint64_t>> FHistory;
};

/// A span as the chart's control shows it: "10 ms", "2 s", "5 min".
std::string SpanCaption(int milliseconds);
