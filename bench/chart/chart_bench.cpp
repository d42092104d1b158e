// The live chart's costs, on Qt's offscreen platform (unless QT_QPA_PLATFORM
// names another).
//
//   bench_chart redraw
//     A frame of the chart 1,200 pixels wide, the main window shown beside
//     it: working out the columns from an envelope holding 10 s at 10 M
//     records/s, and drawing them (QCustomPlot's replot and the repaint),
//     for a steady input, for a noisy one whose every column spans volts, and
//     for one clipped at both ends in every column (each column marked twice).
//   bench_chart run [--seconds S] [--rate R] [--log FOLDER] [--no-chart]
//     The program's window, chart shown, acquiring from the simulator at R
//     records/s (default 10,000,000, constant inputs) for S seconds (30), as
//     an operator's Start and Stop: whether the device's ring overran, the
//     process's processor time, and what the frames cost the main thread.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/envelope.h"
#include "platform/framework/application.h"
#include "platform/os/text.h"
#include "platform/qt/qt_backend.h"
#include "platform/qtchart/qt_chart.h"
#include "ui/main_form.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The application with the Qt backend and its chart, the main form shown.
void OpenWindow(bool chart) {
  Application->SetBackend(chart ? std::make_unique<TQtBackend>(&CreateQtChart) : std::make_unique<TQtBackend>());
  Application->Initialize();
  Application->CreateForm(MainForm);
  MainForm->Show();
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
}

/// 10 s at 10 M records/s, counts from `count(k)`.
void Fill(TEnvelope& envelope, std::uint16_t (*count)(std::uint64_t, std::mt19937&)) {
  std::mt19937 random(1);
  std::vector<std::uint8_t> buffer(1 << 20);
  const std::uint64_t records = 100'000'000;
  for (std::uint64_t k = 0; k < records;) {
    std::size_t n = 0;
    for (; n < buffer.size() / 8 && k < records; ++n, ++k) {
      const std::uint16_t c = count(k, random);
      const auto time = static_cast<std::uint32_t>(k * 16 / 5);  // 3.2 ticks a record
      const std::uint64_t word = c | (std::uint64_t{c} << 16) | (std::uint64_t{time} << 32);
      std::memcpy(&buffer[8 * n], &word, 8);
    }
    envelope.Add(buffer.data(), n);
  }
}

struct TTimes {
  double Median = 0, P99 = 0, Longest = 0;
};

TTimes Summary(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 99 / 100], values.back()};
}

int Redraw() {
  TApplication application;
  OpenWindow(true);
  TLiveChart& chart = *MainForm->Chart;
  chart.Chart().SetSize(1300, 520);
  for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  std::printf("plot width %d pixels, span 10 s\n", chart.Chart().PlotWidth());
  struct TCase {
    const char* Name;
    std::uint16_t (*Count)(std::uint64_t, std::mt19937&);
  };
  const TCase cases[] = {
      {"steady input", [](std::uint64_t, std::mt19937&) -> std::uint16_t { return 0x9000; }},
      {"noisy input (every column spans 20% of the range)",
       [](std::uint64_t k, std::mt19937& random) -> std::uint16_t {
         return static_cast<std::uint16_t>(0x8000 + 0x3000 * std::sin(static_cast<double>(k) * 2e-7) +
                                           static_cast<int>(random() % 0x3000));
       }},
      // The worst for the clip marks: every column reaches both ends.
      {"clipped input (every column at both ends of the range)",
       [](std::uint64_t k, std::mt19937&) -> std::uint16_t { return k % 2 == 0 ? 0 : 0xFFFF; }},
  };
  for (const TCase& c : cases) {
    TEnvelope& envelope = chart.Envelope();
    envelope.Restart();
    Fill(envelope, c.Count);
    MainForm->Acquisition->Samples().RangeCodes[0] = MainForm->Acquisition->Samples().RangeCodes[1] = 1;
    std::vector<double> frames, draws, drawCpu;
    for (int i = 0; i < 300; ++i) {
      const auto start = Clock::now();
      const TChartFrame frame = chart.Frame(chart.Chart().PlotWidth());
      const auto built = Clock::now();
      const double cpu = ThreadCpuSeconds();
      chart.Chart().Draw(frame);
      drawCpu.push_back(1e3 * (ThreadCpuSeconds() - cpu));
      const auto drawn = Clock::now();
      frames.push_back(std::chrono::duration<double, std::milli>(built - start).count());
      draws.push_back(std::chrono::duration<double, std::milli>(drawn - built).count());
      Application->ProcessMessages();
    }
    const TTimes f = Summary(frames), d = Summary(draws), dc = Summary(drawCpu);
    std::printf(
        "%s, %zu columns a trace:\n  working out the frame: median %.3f ms, 99th percentile %.3f ms\n"
        "  drawing it: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms (wall clock)\n"
        "              median %.2f ms, 99th percentile %.2f ms, longest %.2f ms (processor time)\n",
        c.Name, chart.Frame(chart.Chart().PlotWidth()).Times.size(), f.Median, f.P99, d.Median, d.P99, d.Longest,
        dc.Median, dc.P99, dc.Longest);
  }
  MainForm = nullptr;
  return 0;
}

struct TRunOptions {
  double Seconds = 30;
  long Rate = 10'000'000;
  std::string LogFolder;
  bool Chart = true;
};

/// The status log's last lines, for the terminal: its texts are Windows-1252.
std::string LastStatusLines(int count) {
  const TStrings& lines = MainForm->LogMemo->Lines();
  std::string text;
  for (int i = std::max(0, lines.Count() - count); i < lines.Count(); ++i) text += "  " + Cp1252ToUtf8(lines[i]) + "\n";
  return text;
}

int Run(const TRunOptions& options) {
  const std::string sim = "rate " + std::to_string(options.Rate) + "; signal0 dc 1; signal1 dc 2";
  setenv("KELVUS_SIM", sim.c_str(), 1);
  TApplication application;
  OpenWindow(options.Chart);
  std::string logFile;
  if (!options.LogFolder.empty()) {
    logFile = (std::filesystem::path(options.LogFolder) / "chart-bench.csv").string();
    MainForm->GivenNameEdit->SetText(logFile);
  }
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = Clock::now();
  MainForm->StartButton->Click();
  while (Clock::now() - start < std::chrono::duration<double>(options.Seconds) && MainForm->Acquisition->Acquiring()) {
    Application->HandleMessage();
  }
  MainForm->StopButton->Click();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  std::printf("%s, %ld records/s, %.1f s, %s:\n%s", options.Chart ? "chart shown" : "no chart", options.Rate, wall,
              logFile.empty() ? "not logged" : ("logged to " + logFile).c_str(), LastStatusLines(3).c_str());
  std::printf("  kept up: %s; process processor time %.1f s (%.0f%% of a core)\n",
              MainForm->Acquisition->LastStopClean() ? "yes" : "NO", cpu, 100 * cpu / wall);
  if (MainForm->Chart) {
    const TLiveChart::TFrameCosts& costs = MainForm->Chart->FrameCosts();
    std::printf(
        "  frames: %llu (%.1f a second), their processor time %.2f s = %.1f%% of a core, "
        "%.2f ms a frame, the longest %.2f ms\n",
        static_cast<unsigned long long>(costs.Frames), static_cast<double>(costs.Frames) / wall, costs.CpuSeconds,
        100 * costs.CpuSeconds / wall, 1e3 * costs.CpuSeconds / static_cast<double>(costs.Frames),
        1e3 * costs.LongestSeconds);
    std::printf("  records: %llu\n", static_cast<unsigned long long>(MainForm->Chart->Envelope().Records()));
  }
  const bool keptUp = MainForm->Acquisition->LastStopClean();
  if (!logFile.empty()) std::filesystem::remove(logFile);
  MainForm = nullptr;
  return keptUp ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "redraw") return Redraw();
  if (!args.empty() && args[0] == "run") {
    TRunOptions options;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--seconds" && i + 1 < args.size())
        options.Seconds = std::stod(args[++i]);
      else if (args[i] == "--rate" && i + 1 < args.size())
        options.Rate = std::stol(args[++i]);
      else if (args[i] == "--log" && i + 1 < args.size())
        options.LogFolder = args[++i];
      else if (args[i] == "--no-chart")
        options.Chart = false;
      else {
        std::fprintf(stderr, "unknown argument %s\n", args[i].c_str());
        return 2;
      }
    }
    return Run(options);
  }
  std::fprintf(stderr, "usage: bench_chart redraw | run [--seconds S] [--rate R] [--log FOLDER] [--no-chart]\n");
  return 2;
}
