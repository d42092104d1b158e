// The window's responsiveness while acquiring. An idle handler polls as
// AppIdle does (Done = false, so the loop never sleeps) and every 250 µs posts
// a message stamped with the time of posting; the message's handler notes how
// long it waited. Every 20 ms it also posts WM_READINGS, so that the reading
// labels are redrawn as often as while a real acquisition runs. Prints the
// 50th and 99th percentile and the largest delay, and the idle calls per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/framework/application.h"
#include "platform/qt/qt_backend.h"
#include "ui/main_form.h"
#include "ui/main_window_readings.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr UINT WM_STAMPED = WM_USER + 200;
constexpr auto kStampEvery = 250us;
constexpr auto kReadingsEvery = 20ms;
constexpr auto kRunFor = 1s;

LPARAM Stamp(Clock::time_point t) { return static_cast<LPARAM>(t.time_since_epoch().count()); }
Clock::time_point FromStamp(LPARAM stamp) { return Clock::time_point(Clock::duration(stamp)); }

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

void PostWhilePolling(benchmark::State& state) {
  TApplication application;
  Application->SetBackend(std::make_unique<TQtBackend>());
  Application->Initialize();
  Application->CreateForm(MainForm);
  MainForm->Show();
  Application->ProcessMessages();

  std::vector<double> delaysMicroseconds;
  delaysMicroseconds.reserve(20000);
  MainForm->SetMessageHandler(WM_STAMPED, [&](TMessage& message) {
    const auto waited = Clock::now() - FromStamp(message.LParam);
    delaysMicroseconds.push_back(std::chrono::duration<double, std::micro>(waited).count());
  });

  std::uint64_t idleCalls = 0;
  Clock::time_point nextStamp = Clock::now(), nextReadings = Clock::now();
  Application->OnIdle = [&](TObject*, bool& done) {
    done = false;
    ++idleCalls;
    const auto now = Clock::now();
    if (now >= nextStamp) {
      PostMessage(MainForm->Handle(), WM_STAMPED, 0, Stamp(now));
      nextStamp = now + kStampEvery;
    }
    if (now >= nextReadings) {
      TSampleState& samples = MainForm->Acquisition->Samples();
      samples.LastTimestamp += 20000;
      samples.LastVolts0 = static_cast<double>(samples.LastTimestamp % 10000) / 1000.0;
      PostMessage(MainForm->Handle(), WM_READINGS, 0, 0);
      nextReadings = now + kReadingsEvery;
    }
  };

  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    while (Clock::now() - start < kRunFor) Application->HandleMessage();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  Application->OnIdle = nullptr;

  state.counters["idle_calls/s"] = static_cast<double>(idleCalls) / seconds;
  state.counters["delay_p50_us"] = Percentile(delaysMicroseconds, 0.50);
  state.counters["delay_p99_us"] = Percentile(delaysMicroseconds, 0.99);
  state.counters["delay_max_us"] = Percentile(delaysMicroseconds, 1.0);
  state.counters["messages"] = static_cast<double>(delaysMicroseconds.size());
  MainForm = nullptr;
}

BENCHMARK(PostWhilePolling)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // No screen needed; QT_QPA_PLATFORM=xcb measures on a real display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
