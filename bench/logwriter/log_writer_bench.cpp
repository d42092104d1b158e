// What the writer costs the acquisition (one Add on the calling thread) and
// how close its writing comes to a thread that calls write(2) itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "logwriter/log_thread.h"
#include "logwriter/write_behind.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kWriterFile = "/tmp/tarnwick-bench-writer.csv";
const std::string kWriteLoopFile = "/tmp/tarnwick-bench-write.csv";

std::vector<std::string> Texts(std::size_t count, std::size_t size) {
  std::string line = "123456789,1.23456789012345,-4.56789012345678\r\n";
  std::string text;
  while (text.size() < size) text += line;
  text.resize(size);
  return std::vector<std::string>(count, text);
}

double Percentile(std::vector<double>& samples, double fraction) {
  const auto at = samples.begin() + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), at, samples.end());
  return *at;
}

void ReportLatency(benchmark::State& state, std::vector<double>& samples) {
  state.counters["add_median_ns"] = Percentile(samples, 0.5);
  state.counters["add_p99_ns"] = Percentile(samples, 0.99);
  state.counters["add_p999_ns"] = Percentile(samples, 0.999);
  state.counters["add_max_ns"] = *std::max_element(samples.begin(), samples.end());
}

/// One Add of a moved 16 KiB text while the writer works through a backlog
/// of such texts, so every timed Add meets a writer that is busy writing and
/// taking nodes off the queue.
void BM_AddWithBusyWriter(benchmark::State& state) {
  constexpr std::size_t kBacklog = 512, kTimed = 512, kSize = 16 * 1024;
  std::vector<double> samples;
  for (auto _ : state) {
    std::vector<std::string> backlog = Texts(kBacklog, kSize), timed = Texts(kTimed, kSize);
    auto writer = std::make_unique<TLogThread>(kWriterFile);
    for (std::string& text : backlog) writer->Add(std::move(text));
    double total = 0;
    for (std::string& text : timed) {
      const auto start = Clock::now();
      writer->Add(std::move(text));
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
      samples.push_back(ns);
      total += ns;
    }
    state.SetIterationTime(total * 1e-9);
    writer.reset();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(samples.size()));
  ReportLatency(state, samples);
}
BENCHMARK(BM_AddWithBusyWriter)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

/// One Add to a writer that sleeps on its semaphore: the Add has to wake it.
void BM_AddWithIdleWriter(benchmark::State& state) {
  std::vector<double> samples;
  auto writer = std::make_unique<TLogThread>(kWriterFile);
  std::vector<std::string> texts = Texts(state.max_iterations, 1024);
  std::size_t next = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // lets the writer end its pause and fall asleep
    const auto start = Clock::now();
    writer->Add(std::move(texts[next++]));
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    samples.push_back(ns);
    state.SetIterationTime(ns * 1e-9);
  }
  writer.reset();
  ReportLatency(state, samples);
}
BENCHMARK(BM_AddWithIdleWriter)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// The writer from creation (file emptied) to destruction (all written, closed).
double TimeWriter(std::vector<std::string> texts) {
  const auto start = Clock::now();
  auto writer = std::make_unique<TLogThread>(kWriterFile);
  for (std::string& text : texts) writer->Add(std::move(text));
  writer.reset();
  return SecondsSince(start);
}

/// The same bytes written by the calling thread itself, which then releases
/// the texts as the writer does; with writeBehind, also keeping the file
/// flowing to the disk as the writer does.
double TimeWriteLoop(std::vector<std::string> texts, bool writeBehind) {
  TWriteBehind behind;
  std::uint64_t end = 0;
  const auto start = Clock::now();
  const int fd = open(kWriteLoopFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot create " + kWriteLoopFile);
  for (std::string& text : texts) {
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t count = write(fd, text.data() + done, text.size() - done);
      if (count <= 0) throw std::runtime_error("write failed");
      done += static_cast<std::size_t>(count);
    }
    end += text.size();
    if (writeBehind && !behind.Written(fd, end)) throw std::runtime_error("write-behind failed");
    std::string().swap(text);
  }
  close(fd);
  return SecondsSince(start);
}

/// A new file and freshly built texts before every timed run, for both
/// sides alike: writing from fresh memory into fresh pages costs noticeably
/// more than reusing what the previous run just freed, so the side that ran
/// second would be favoured.
std::vector<std::string> Prepare(std::size_t count, std::size_t size) {
  unlink(kWriteLoopFile.c_str());
  unlink(kWriterFile.c_str());
  return Texts(count, size);
}

/// 64 MiB per iteration in texts of state.range(0) bytes, through the writer
/// and through a write(2) loop, in alternating order: a plain loop that only
/// fills the cache (state.range(1) == 0), or one that keeps the file flowing
/// to the disk as the writer does (1). The reported time is the writer's.
void BM_WriterVsWriteLoop(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const bool writeBehind = state.range(1) != 0;
  const std::size_t count = (64u << 20) / size;
  double writerSeconds = 0, loopSeconds = 0;
  bool writerFirst = false;
  for (auto _ : state) {
    double seconds = 0;
    if (writerFirst) seconds = TimeWriter(Prepare(count, size));
    loopSeconds += TimeWriteLoop(Prepare(count, size), writeBehind);
    if (!writerFirst) seconds = TimeWriter(Prepare(count, size));
    writerSeconds += seconds;
    state.SetIterationTime(seconds);
    writerFirst = !writerFirst;
  }
  const double bytes = static_cast<double>(count * size) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["writer_MiBps"] = bytes / writerSeconds / (1 << 20);
  state.counters["write2_MiBps"] = bytes / loopSeconds / (1 << 20);
  state.counters["writer_pct_of_write2"] = 100.0 * loopSeconds / writerSeconds;
}
BENCHMARK(BM_WriterVsWriteLoop)
    ->ArgsProduct({{16 * 1024, 1024 * 1024}, {0, 1}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

/// Leaves no benchmark files behind.
struct TCleanUp {
  ~TCleanUp() {
    unlink(kWriterFile.c_str());
    unlink(kWriteLoopFile.c_str());
  }
} cleanUp;

}  // namespace
