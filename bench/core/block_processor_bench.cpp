// ProcessBlock on 1 MiB buffers of random records, beside an snprintf encoder
// of the same lines and a memcpy of the same number of output bytes. Prints
// records/s, CSV MB/s, minor page faults and memory growth per buffer, and
// at the end how the logging path compares with snprintf. Then the chart's
// envelope: ProcessBlock on a device-like stream at 10 M records/s, in the
// device's 16 KiB buffers, with and without it, side by side, and what it
// adds per record.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/core/bench_records.h"
#include "core/block_processor.h"
#include "core/envelope.h"
#include "core/range_codes.h"
#include "logwriter/log_thread.h"
#include "platform/os/regional.h"
#include "ui/main_window_readings.h"

namespace {

constexpr std::size_t BufferBytes = 1 << 20;
constexpr std::size_t RecordsPerBuffer = BufferBytes / 8;

const std::vector<std::uint8_t>& Buffer() {
  static const std::vector<std::uint8_t> buffer = RandomRecords(BufferBytes);
  return buffer;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Records/s of the last run of each encoder, for the closing comparison.
double loggingRate = 0;
double snprintfRate = 0;
std::uint64_t csvBytesPerBuffer = 0;

TBlockProcessor& Processor() {
  static TBlockProcessor processor{MainWindowReadings(), DecimalSymbol};
  return processor;
}

void ProcessBlock(const void* data, std::size_t count) {
  Processor().ProcessBlock(data, static_cast<std::uint32_t>(count));
}

// Measures what the loop body does to page faults, memory and time.
class TSteadyState {
 public:
  explicit TSteadyState(benchmark::State& state) : FState(state) {}
  void Start() {
    FFaults = MinorFaults();
    FResident = ResidentKiB();
    FStart = std::chrono::steady_clock::now();
  }
  /// Returns records per second.
  double Finish(std::uint64_t recordsPerIteration) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    const double iterations = static_cast<double>(FState.iterations());
    FState.counters["faults/buffer"] = static_cast<double>(MinorFaults() - FFaults) / iterations;
    FState.counters["rss_growth_KiB"] = static_cast<double>(ResidentKiB() - FResident);
    const double rate = static_cast<double>(recordsPerIteration) * iterations / seconds;
    FState.counters["records/s"] = rate;
    return rate;
  }

 private:
  benchmark::State& FState;
  long FFaults = 0;
  long FResident = 0;
  std::chrono::steady_clock::time_point FStart;
};

void SetUpAcquisition(TLogSink* sink) {
  TSampleState& samples = Processor().State;
  samples.RangeCodes[0] = 1;  // "±10V"
  samples.RangeCodes[1] = 6;  // "0-1V"
  samples.Leftover.clear();
  samples.LogThread = sink;
}

/// The benchmark's loop: the buffer once per iteration, the window's messages
/// dropped, in the steady state. Returns records per second.
double ProcessBufferEveryIteration(benchmark::State& state) {
  const auto& buffer = Buffer();
  TSteadyState steady(state);
  steady.Start();
  for (auto _ : state) {
    ProcessBlock(buffer.data(), BufferBytes);
    MessageQueue().Clear();
  }
  return steady.Finish(RecordsPerBuffer);
}

void ProcessBlock_Logging(benchmark::State& state) {
  static TWindowHandle window;
  SetMainWindowHandle(&window);
  TDiscardingLog writer;
  SetUpAcquisition(&writer);
  const auto& buffer = Buffer();
  ProcessBlock(buffer.data(), BufferBytes);  // tables built, memory in use
  MessageQueue().Clear();
  writer.Bytes = 0;
  loggingRate = ProcessBufferEveryIteration(state);
  csvBytesPerBuffer = writer.Bytes / state.iterations();
  state.SetBytesProcessed(static_cast<std::int64_t>(writer.Bytes));  // CSV bytes
  SetUpAcquisition(nullptr);
}
BENCHMARK(ProcessBlock_Logging)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the real writer, writing to /dev/null on its own thread: what
// handing the texts to another thread costs (their storage is freed there).
void ProcessBlock_LoggingToDevNull(benchmark::State& state) {
  static TWindowHandle window;
  SetMainWindowHandle(&window);
  auto writer = std::make_unique<TLogThread>("/dev/null");
  SetUpAcquisition(writer.get());
  const auto& buffer = Buffer();
  for (int i = 0; i < 8; ++i) ProcessBlock(buffer.data(), BufferBytes);  // texts in circulation
  MessageQueue().Clear();
  ProcessBufferEveryIteration(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csvBytesPerBuffer));
  SetUpAcquisition(nullptr);
}
BENCHMARK(ProcessBlock_LoggingToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProcessBlock_DisplayOnly(benchmark::State& state) {
  static TWindowHandle window;
  SetMainWindowHandle(&window);
  SetUpAcquisition(nullptr);
  ProcessBufferEveryIteration(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BufferBytes));  // device bytes
}
BENCHMARK(ProcessBlock_DisplayOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a straightforward encoder does: one snprintf per line into a reused buffer.
void SnprintfEncoder(benchmark::State& state) {
  const RangeCode RangeCodes[2] = {1, 6};
  const auto& buffer = Buffer();
  std::string text(RecordsPerBuffer * 64, '\0');
  std::uint64_t bytes = 0;
  TSteadyState steady(state);
  steady.Start();
  for (auto _ : state) {
    char* out = text.data();
    for (std::size_t i = 0; i < BufferBytes; i += 8) {
      std::uint16_t count0, count1;
      std::uint32_t time;
      std::memcpy(&count0, &buffer[i], 2);
      std::memcpy(&count1, &buffer[i + 2], 2);
      std::memcpy(&time, &buffer[i + 4], 4);
      out += std::snprintf(out, 64, "%u,%.15g,%.15g\r\n", time >> 5, CountsToVolts(count0, RangeCodes[0]),
                           CountsToVolts(count1, RangeCodes[1]));
    }
    bytes += static_cast<std::uint64_t>(out - text.data());
    benchmark::DoNotOptimize(text.data());
  }
  snprintfRate = steady.Finish(RecordsPerBuffer);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(SnprintfEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory-bandwidth limit: copying as many bytes as one buffer's CSV text.
void MemcpyOfCsvBytes(benchmark::State& state) {
  const std::size_t bytes = csvBytesPerBuffer != 0 ? csvBytesPerBuffer : RecordsPerBuffer * 40;
  std::vector<char> source(bytes, 'x');
  std::vector<char> target(bytes);
  TSteadyState steady(state);
  steady.Start();
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  steady.Finish(RecordsPerBuffer);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(MemcpyOfCsvBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The chart's envelope: the same stream with and without it ----

const std::vector<std::uint8_t>& DeviceStream() {
  static const std::vector<std::uint8_t> buffer = StreamRecords(BufferBytes, 10e6);
  return buffer;
}

constexpr std::size_t kDeviceBuffer = 16384;

/// The fastest MiB of each variant, in ns per record, over the repetitions.
std::map<std::string, double> fastestNsPerRecord;

void ProcessStream(benchmark::State& state, bool logging, bool envelope) {
  static TWindowHandle window;
  SetMainWindowHandle(&window);
  TDiscardingLog writer;
  SetUpAcquisition(logging ? &writer : nullptr);
  static TEnvelope chart;
  chart.Restart();
  Processor().State.Envelope = envelope ? &chart : nullptr;
  const auto& buffer = DeviceStream();
  ProcessBlock(buffer.data(), BufferBytes);
  MessageQueue().Clear();
  double fastest = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // In the device's 16 KiB buffers, as the program gets them.
    for (std::size_t at = 0; at < BufferBytes; at += kDeviceBuffer) ProcessBlock(buffer.data() + at, kDeviceBuffer);
    fastest =
        std::min(fastest, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    MessageQueue().Clear();
  }
  const std::string name = std::string(logging ? "logging" : "display-only") + (envelope ? " +envelope" : "");
  const double perRecord = fastest / RecordsPerBuffer;
  auto [at, fresh] = fastestNsPerRecord.try_emplace(name, perRecord);
  if (!fresh) at->second = std::min(at->second, perRecord);
  state.counters["ns/record(fastest)"] = perRecord;
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(RecordsPerBuffer * state.iterations()), benchmark::Counter::kIsRate);
  Processor().State.Envelope = nullptr;
  SetUpAcquisition(nullptr);
}

// Alternating, so that a busy moment of the machine hits both alike.
void Stream_Logging(benchmark::State& state) { ProcessStream(state, true, false); }
void Stream_LoggingWithEnvelope(benchmark::State& state) { ProcessStream(state, true, true); }
void Stream_DisplayOnly(benchmark::State& state) { ProcessStream(state, false, false); }
void Stream_DisplayOnlyWithEnvelope(benchmark::State& state) { ProcessStream(state, false, true); }
BENCHMARK(Stream_Logging)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Stream_LoggingWithEnvelope)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Stream_DisplayOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Stream_DisplayOnlyWithEnvelope)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// The envelope alone on random time fields: every record a column of its
// own, the worst a stream can do to it.
void Envelope_RandomTimes(benchmark::State& state) {
  static TEnvelope chart;
  chart.Restart();
  const auto& buffer = Buffer();
  for (auto _ : state) chart.Add(buffer.data(), RecordsPerBuffer);
  state.counters["ns/record"] = benchmark::Counter(static_cast<double>(RecordsPerBuffer * state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Envelope_RandomTimes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (loggingRate > 0 && snprintfRate > 0) {
    std::printf(
        "logging path: %.1f million records/s, %.1f times the snprintf encoder (%.2f million records/s); "
        "%.1f bytes of CSV per record\n",
        loggingRate / 1e6, loggingRate / snprintfRate, snprintfRate / 1e6,
        static_cast<double>(csvBytesPerBuffer) / RecordsPerBuffer);
  }
  for (const char* path : {"logging", "display-only"}) {
    const auto without = fastestNsPerRecord.find(path);
    const auto with = fastestNsPerRecord.find(std::string(path) + " +envelope");
    if (without == fastestNsPerRecord.end() || with == fastestNsPerRecord.end()) continue;
    std::printf("%s, 10 M records/s stream: %.2f ns per record, %.2f with the envelope: %+.2f ns per record\n", path,
                without->second, with->second, with->second - without->second);
  }
  return 0;
}
