// A recorded log read back, for viewer_bench.sh:
//
//   bench_viewer write FILE GIB
//     Writes a log of about GIB GiB as the program does (its line encoder
//     and header): 1,000,000 records/s, a 50 Hz sine on A/D 0 and a ramp on
//     A/D 1, so every line has long volts texts.
//   bench_viewer scan FILE...
//     The time until the whole run is in view (the scan has read every file
//     and the frame of the whole run is worked out, 1,200 columns), the
//     process's peak memory, and what redrawing a zoom costs: the frames of
//     20 spans of 10 ms (read back from the file) and of 20 spans of 10 s
//     (from the envelope), at random places.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/block_processor.h"
#include "core/csv_lines.h"
#include "viewer/log_scan.h"
#include "viewer/run_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int Write(const std::string& path, double gibibytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 1;
  std::fwrite(CsvHeader.data(), 1, CsvHeader.size(), file);
  TCsvLineEncoder encoder;
  encoder.Prepare(1, 1, '.');
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::uint8_t> records(8 * kBlock);
  std::vector<char> text(TCsvLineEncoder::BufferSize(kBlock));
  const auto target = static_cast<std::uint64_t>(gibibytes * 1073741824.0);
  std::uint64_t written = 0, k = 0;
  while (written < target) {
    for (std::size_t i = 0; i < kBlock; ++i, ++k) {
      const double phase = static_cast<double>(k) * 2 * 3.141592653589793 * 50 / 1e6;
      const auto c0 = static_cast<std::uint16_t>(32768 + 20000 * std::sin(phase));
      const auto c1 = static_cast<std::uint16_t>(k * 7);
      const auto time = static_cast<std::uint32_t>(k * 32);
      const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(c0),         static_cast<std::uint8_t>(c0 >> 8),
                                     static_cast<std::uint8_t>(c1),         static_cast<std::uint8_t>(c1 >> 8),
                                     static_cast<std::uint8_t>(time),       static_cast<std::uint8_t>(time >> 8),
                                     static_cast<std::uint8_t>(time >> 16), static_cast<std::uint8_t>(time >> 24)};
      std::copy(bytes, bytes + 8, &records[8 * i]);
    }
    const char* end = encoder.Encode(records.data(), kBlock, text.data());
    const auto length = static_cast<std::size_t>(end - text.data());
    if (std::fwrite(text.data(), 1, length, file) != length) return 1;
    written += length;
  }
  return std::fclose(file) == 0 ? 0 : 1;
}

/// Milliseconds of each frame of `span` seconds at random places in the run.
std::vector<double> ZoomCosts(const TLogScan& scan, double span, std::mt19937_64& random) {
  const double first = TicksToSeconds(scan.FirstTick()), last = TicksToSeconds(scan.LastTick());
  std::uniform_real_distribution<double> place(first, std::max(first, last - span));
  std::vector<double> costs;
  for (int i = 0; i < 20; ++i) {
    const double from = place(random);
    const auto start = Clock::now();
    const TChartFrame frame = RunFrame(scan, SecondsToTicks(from), SecondsToTicks(from + span), 1200);
    costs.push_back(SecondsSince(start) * 1000);
    if (frame.Times.empty()) std::printf("  (an empty frame at %.3f s)\n", from);
  }
  std::sort(costs.begin(), costs.end());
  return costs;
}

int Scan(const std::vector<std::string>& files) {
  const auto start = Clock::now();
  TLogScan scan(files);
  scan.WaitFinished();
  const TChartFrame whole = RunFrame(scan, scan.FirstTick(), scan.LastTick(), 1200);
  const double seconds = SecondsSince(start);
  const std::uint64_t records = scan.Records();
  std::printf("whole run in view: %.2f s for %.2f GB, %llu records (%.1f M records/s, %.2f GB/s); %zu columns\n",
              seconds, static_cast<double>(scan.BytesTotal()) / 1e9, static_cast<unsigned long long>(records),
              static_cast<double>(records) / seconds / 1e6, static_cast<double>(scan.BytesTotal()) / seconds / 1e9,
              whole.Times.size());
  if (!scan.Problem().empty()) std::printf("  problem: %s\n", scan.Problem().c_str());
  std::printf("envelope: %.1f MB kept, finest level kept %d (%.1f us columns)\n",
              static_cast<double>(scan.MemoryBytes()) / 1e6, scan.FinestKeptLevel(),
              static_cast<double>(TRunEnvelope::ColumnTicks(scan.FinestKeptLevel())) / 32.0);
  std::mt19937_64 random(1);
  for (const double span : {0.01, 10.0}) {
    const std::vector<double> costs = ZoomCosts(scan, span, random);
    std::printf("zoom to %g s, redraw's frame: median %.2f ms, longest %.2f ms\n", span, costs[costs.size() / 2],
                costs.back());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory (RSS): %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "write") return Write(args[1], std::atof(args[2].c_str()));
  if (args.size() >= 2 && args[0] == "scan") return Scan({args.begin() + 1, args.end()});
  std::fprintf(stderr, "usage: bench_viewer write FILE GIB | bench_viewer scan FILE...\n");
  return 2;
}
