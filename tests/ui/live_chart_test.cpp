// The live chart's frames with no display: a chart that records what it is
// asked to draw stands in for the backend's, beside the main window.
#include "ui/live_chart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/framework/registry.h"
#include "platform/os/syscalls.h"
#include "tests/support/program_settings.h"
#include "tests/ui/main_window.h"
#include "ui/chart_settings.h"
#include "ui/range_settings.h"

namespace {

// Test double for the chart window. It keeps the last value given by each call and counts the
// calls to Show, so a test can look at what TLiveChart asked for. SetSpans drops the captions and
// keeps the selected index.
class TRecordingChart final : public TChart {
 public:
  void Show() override { ++Shows; }
  void Draw(const TChartFrame& frame) override { Last = frame; }
  int PlotWidth() const override { return 1000; }
  void SetSpans(const std::vector<std::string>& captions, int selected) override { SelectedSpan = selected; }
  void SetAutoScale(bool autoScale) override { AutoScale = autoScale; }
  void Size(int& width, int& height) const override {
    width = Width;
    height = Height;
  }
  void SetSize(int width, int height) override {
    Width = width;
    Height = height;
  }
  // Size reports 760 by 480 until SetSize is called, so a test can tell an applied stored size
  // from a rejected one. SelectedSpan starts at -1, which is no valid index, and so shows whether
  // SetSpans was called.
  int Shows = 0, SelectedSpan = -1, Width = 760, Height = 480;
  bool AutoScale = false;
  TChartFrame Last;
};

// Holds the log writer's writes until released.
std::atomic<bool> writesReleased{true};
// Polls the flag each millisecond and then writes through RealSysCalls. Going through SysCalls
// instead would call this function again, since the test installs it there.
ssize_t HeldWrite(int fd, const void* buffer, size_t count) {
  while (!writesReleased) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return RealSysCalls().write(fd, buffer, count);
}

/// The current folder for a scope.
class TCurrentFolder {
 public:
  // The initialiser reads the old folder before the body changes it. The destructor goes back to
  // it, even when an assertion leaves the test early.
  explicit TCurrentFolder(const std::filesystem::path& folder) : FPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TCurrentFolder() { std::filesystem::current_path(FPrevious); }
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  std::filesystem::path FPrevious;
};

class LiveChart : public MainWindowTest {
 protected:
  /// The main window, and a live chart on the recording chart beside it.
  void Open() {
    CreateMainWindow();
    auto chart = std::make_unique<TRecordingChart>();
    // The raw pointer is taken before the move below gives the chart to FLive. It must not be used
    // once FLive has been reset.
    FRecording = chart.get();
    FLive = std::make_unique<TLiveChart>(
        std::move(chart),
        TLiveChartSources{MainForm->Acquisition->Session(), *MainForm->AD0RangeRadios, *MainForm->AD1RangeRadios});
    FLive->Restore();
  }
  void TearDown() override {
    // A test that failed half-way must not leave the writer held.
    writesReleased = true;
    SysCalls() = RealSysCalls();
    // The live chart goes before the base class takes down the main window, because its sources
    // are that window's session and range groups.
    FLive.reset();
    MainWindowTest::TearDown();
  }
  // The click starts the acquisition, and the chart is then told by hand, as it stands apart from
  // the main window here. Stop works the same way.
  void Start() {
    MainForm->StartButton->Click();
    FLive->AcquisitionChanged();
  }
  void Stop() {
    MainForm->StopButton->Click();
    FLive->AcquisitionChanged();
  }
  // True when some figure of the last frame begins with the prefix. With a start position of 0,
  // rfind can match at the beginning of the text and nowhere else.
  bool Shows(const std::string& prefix) const {
    for (const std::string& figure : FRecording->Last.Figures) {
      if (figure.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  TRecordingChart* FRecording = nullptr;
  std::unique_ptr<TLiveChart> FLive;
};

TEST_F(LiveChart, before_a_run_shows_the_chosen_ranges_and_a_run_keeps_its_own) {
  Open();
  EXPECT_EQ(FRecording->Shows, 1);
  EXPECT_EQ(FRecording->SelectedSpan, 9) << "10 s";
  const TChartFrame& frame = FRecording->Last;
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, \xB110V would be read as the single escape \xB110.
  EXPECT_EQ(frame.Traces[0].Caption,
            "A/D 0  \xB1"
            "10V");
  EXPECT_DOUBLE_EQ(frame.Traces[0].Low, -10.0);
  EXPECT_DOUBLE_EQ(frame.Traces[0].High, 10.0);
  EXPECT_DOUBLE_EQ(frame.To - frame.From, 10.0);
  MainForm->AD0RangeRadios->SetItemIndex(6);  // 0-1V
  FLive->DrawFrame();
  EXPECT_EQ(FRecording->Last.Traces[0].Caption, "A/D 0  0-1V");
  EXPECT_DOUBLE_EQ(FRecording->Last.Traces[0].High, 1.0);
  EXPECT_DOUBLE_EQ(FRecording->Last.Traces[0].TickStep, 0.25);

  setenv("KELVUS_SIM", "device 0; signal0 dc 0.5; signal1 dc 0.5", 1);
  Start();
  ASSERT_TRUE(RunLoopUntil([&] { return FLive->Envelope().Records() > 1000; }));
  Stop();
  // Item 0 is 0-10V. If the view still followed the radio buttons after a run, the caption and the
  // upper limit would change here.
  MainForm->AD0RangeRadios->SetItemIndex(0);  // after the run: its view stays
  FLive->DrawFrame();
  EXPECT_EQ(FRecording->Last.Traces[0].Caption, "A/D 0  0-1V");
  ASSERT_FALSE(FRecording->Last.Traces[0].Lows.empty());
  // The tolerance is wider than one count of the 0-1V range, which is 1/65536 V or about 0.000015
  // V.
  EXPECT_NEAR(FRecording->Last.Traces[0].Lows.front(), 0.5, 1e-4);
}

TEST_F(LiveChart, a_failed_start_keeps_the_last_view) {
  setenv("KELVUS_SIM", "device 0", 1);
  Open();
  Start();
  ASSERT_TRUE(RunLoopUntil([&] { return FLive->Envelope().Records() > 1000; }));
  Stop();
  const std::uint64_t records = FLive->Envelope().Records();
  // The simulator is now told to fail the start call, so the second Start ends without acquiring.
  // An unchanged record count shows that the envelope of the first run was not cleared.
  setenv("KELVUS_SIM", "device 0; fail ADC_BulkContinuousCallbackStart 9", 1);
  Start();
  EXPECT_FALSE(MainForm->Acquisition->Acquiring());
  EXPECT_EQ(FLive->Envelope().Records(), records);
  EXPECT_FALSE(FRecording->Last.Traces[0].Lows.empty());
}

TEST_F(LiveChart, the_writers_queue_shows_only_once_it_is_not_near_empty) {
  setenv("KELVUS_SIM", "device 0; rate 1000000; signal0 dc 1; signal1 dc 1", 1);
  Open();
  MainForm->GivenNameEdit->SetText((FRoot / "Log.csv").string());
  // The hold is set before the acquisition starts, so that the log's first write is already caught
  // and the queue can build up.
  writesReleased = false;
  SysCalls().write = HeldWrite;
  Start();
  FLive->DrawFrame();
  EXPECT_FALSE(Shows("Queued: "));
  EXPECT_TRUE(Shows("Log: 0.0 MiB"));
  ASSERT_TRUE(RunLoopUntil([] { return MainForm->Acquisition->LogQueuedBytes() >= TLiveChart::QueueShownFrom; }));
  FLive->DrawFrame();
  EXPECT_TRUE(Shows("Queued: ")) << "an early warning while the writer falls behind";
  // Released before Stop, so that the queue can drain and the frame drawn at the stop no longer
  // lists it.
  writesReleased = true;
  Stop();
  SysCalls() = RealSysCalls();
  EXPECT_FALSE(Shows("Queued: "));
  EXPECT_FALSE(Shows("Log: 0.0 MiB")) << "the file's whole size once stopped";
}

TEST_F(LiveChart, names_the_log_file_with_its_folder_and_the_rate_only_while_acquiring) {
  setenv("KELVUS_SIM", "device 0; signal0 dc 1; signal1 dc 1", 1);
  Open();
  const TCurrentFolder inRoot(FRoot);
  MainForm->GivenNameEdit->SetText("run.csv");
  Start();
  ASSERT_TRUE(RunLoopUntil([&] { return FLive->Envelope().Records() > 1000; }));
  FLive->DrawFrame();
  EXPECT_EQ(FRecording->Last.LogFile, (FRoot / "run.csv").string()) << "a name in the current folder";
  EXPECT_TRUE(Shows("Rate: "));
  Stop();
  // There is no DrawFrame call after Stop, so the frame seen here is the one drawn by
  // AcquisitionChanged.
  EXPECT_EQ(FRecording->Last.LogFile, (FRoot / "run.csv").string()) << "the run's file stays named";
  EXPECT_FALSE(Shows("Rate: ")) << "no rate once the device has stopped";
  MainForm->NoLogRadio->SetChecked(true);
  Start();
  Stop();
  EXPECT_EQ(FRecording->Last.LogFile, "");
  EXPECT_TRUE(Shows("Log: none"));
}

TEST_F(LiveChart, restores_stored_settings_and_takes_the_nearest_span_for_one_it_does_not_offer) {
  // The span 0x1b58 is 7000 ms, which lies 2 s from the 5 s span and 3 s from the 10 s one. The
  // width 0x384 is 900 and valid by itself, but the height is a string, so the pair is dropped and
  // the width stays 760.
  WriteKeyFile(
      "REGEDIT4\n\"ChartSpan\"=dword:00001b58\n\"ChartAutoScale\"=dword:00000001\n"
      "\"ChartWidth\"=dword:00000384\n\"ChartHeight\"=\"tall\"\n");
  Open();
  EXPECT_EQ(FLive->Settings().SpanMilliseconds, 5000) << "7 s is nearest 5 s";
  EXPECT_TRUE(FRecording->AutoScale);
  EXPECT_EQ(FRecording->Width, 760) << "a size without a usable height is not applied";
  // The key file written above has no AD0Range, so -99 stands for a value that is not stored.
  EXPECT_EQ(StoredSetting("AD0Range"), -99);
  // Span 0 is 10 ms, stored as 10 and drawn as a frame 0.01 s wide.
  FLive->SpanChanged(0);
  EXPECT_EQ(StoredSetting("ChartSpan"), 10);
  EXPECT_DOUBLE_EQ(FRecording->Last.To - FRecording->Last.From, 0.01);
  EXPECT_EQ(StoredSetting("AD0Range"), -99) << "the chart stores only its own settings";
}

}  // namespace
