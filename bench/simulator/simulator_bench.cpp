// The simulator's generating path: the records of one 16 KiB buffer per
// iteration, both channels with the same signal shape, in ns per record.
#include <benchmark/benchmark.h>

#include <vector>

#include "simulator/configuration.h"
#include "simulator/record_generator.h"

namespace {

using namespace simulator;

void BM_Fill(benchmark::State& state, Signal signal) {
  DeviceSettings settings;
  settings.signals = {signal, signal};
  const RecordGenerator generator(settings, {1, 6});  // "±10V", "0-1V"
  constexpr std::size_t kRecords = 2048;
  std::vector<std::uint8_t> out(kRecords * kRecordBytes);
  std::uint64_t first = 123'456'789;
  for (auto _ : state) {
    generator.Fill(first, kRecords, out.data());
    benchmark::DoNotOptimize(out.data());
    first += kRecords;
  }
  state.counters["ns_per_record"] = benchmark::Counter(static_cast<double>(state.iterations() * kRecords),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Fill, sine, Signal(Sine{0.4, 1, 0.5}));
BENCHMARK_CAPTURE(BM_Fill, triangle, Signal(Triangle{0.1, 0.9, 0.5}));
BENCHMARK_CAPTURE(BM_Fill, square, Signal(Square{0.1, 0.9, 50}));
BENCHMARK_CAPTURE(BM_Fill, sawtooth, Signal(Sawtooth{0.1, 0.9, 50}));
BENCHMARK_CAPTURE(BM_Fill, noise, Signal(Noise{0.1, 0.5, 7}));
BENCHMARK_CAPTURE(BM_Fill, dc, Signal(Dc{1}));

}  // namespace
