#include "viewer/log_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/framework/exceptions.h"
#include "viewer/log_file.h"
#include "viewer/log_lines.h"

namespace {

/// Bytes per read while scanning, and while reading detail back.
constexpr std::size_t kScanBlock = std::size_t{4} << 20;
constexpr std::size_t kDetailBlock = std::size_t{1} << 20;
/// No line of a log is longer; a longer one is damaged.
constexpr std::size_t kLongestLine = 256;

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

std::string Seconds(std::uint64_t microseconds) {
  std::string text = std::to_string(microseconds / 1000000) + ".";
  std::string fraction = std::to_string(microseconds % 1000000);
  text += std::string(6 - fraction.size(), '0') + fraction;
  text += " s";
  return text;
}

}  // namespace

/// Ends the scan at a fault, once it is published.
class TLogScan::TFault {};

TLogScan::TLogScan(std::vector<std::string> paths, std::size_t maxColumns)
    : TThread(true), FPaths(std::move(paths)), FEnvelope(maxColumns) {
  std::uint64_t total = 0;
  for (const std::string& path : FPaths) total += TLogFile(path).Size();
  FBytesTotal = total;
  Resume();
}

TLogScan::~TLogScan() { Shutdown(); }

void TLogScan::WaitFinished() { WaitFor(); }

void TLogScan::Execute() {
  try {
    for (std::size_t file = 0; file < FPaths.size() && !Terminated(); ++file) ScanFile(file, file + 1 == FPaths.size());
  } catch (const TFault&) {
  } catch (const Exception& error) {
    const std::lock_guard lock(FMutex);
    FProblem = error.Message();
  }
}

TLogScan::TStep TLogScan::Step(std::uint32_t microseconds) noexcept {
  if (FScanned == 0) {
    FTick = FStartTick = std::uint64_t{microseconds} * TicksPerMicrosecond;
    FLastMicroseconds = microseconds;
    return TStep::Forward;
  }
  // The field only runs forward, wrapping at 2^27 µs; a step of half the
  // wrap or more is a step back.
  const std::uint32_t step = (microseconds - FLastMicroseconds) & (MicrosecondsWrap - 1);
  if (step >= MicrosecondsWrap / 2) [[unlikely]]
    return TStep::Back;
  if (step > FGapLimit) [[unlikely]]
    return TStep::Gap;
  Advance(microseconds);
  return TStep::Forward;
}

void TLogScan::Advance(std::uint32_t microseconds) noexcept {
  const std::uint32_t step = (microseconds - FLastMicroseconds) & (MicrosecondsWrap - 1);
  FTick += std::uint64_t{step} * TicksPerMicrosecond;
  FLastMicroseconds = microseconds;
  // A gap is a step of more than four average steps (and 2 µs, for rates
  // where most steps are 0 or 1 µs), looked at again as the run goes on.
  if ((FScanned & (FScanned - 1)) == 0 || FScanned % IndexSpacing == 0) [[unlikely]] {
    FGapLimit = (FTick - FStartTick) / TicksPerMicrosecond * 4 / FScanned + 2;
  }
}

std::string TLogScan::StepProblem(std::uint32_t microseconds) const {
  const std::uint32_t step = (microseconds - FLastMicroseconds) & (MicrosecondsWrap - 1);
  std::string what = step >= MicrosecondsWrap / 2 ? "the time goes back" : "a gap of " + Seconds(step) + " in the time";
  what += " (from " + Decimal(FLastMicroseconds) + " \xB5s to " + Decimal(microseconds) + " \xB5s)";
  return what;
}

void TLogScan::ScanFile(std::size_t file, bool last) {
  TLogFile log(FPaths[file]);
  std::vector<char> buffer(kScanBlock + kLongestLine + 2 * LogLinePadding);
  std::vector<TRecord> records;
  std::vector<TIndexEntry> index;
  records.reserve(kScanBlock / 8);
  std::size_t have = 0;
  std::uint64_t offset = 0;  // the file offset of buffer[0]
  std::uint64_t lineNumber = 1;
  for (;;) {
    if (Terminated()) return;
    const std::size_t got = log.Read(buffer.data() + have, kScanBlock);
    FBytesRead += got;
    const char* p = buffer.data();
    const char* const end = p + have + got;
    if (lineNumber == 1) {
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!lf && got != 0 && end - p < static_cast<std::ptrdiff_t>(kLongestLine)) {
        have = static_cast<std::size_t>(end - p);
        continue;
      }
      if (!lf || lf == p || lf[-1] != '\r' || !IsLogHeader(std::string_view(p, static_cast<std::size_t>(lf - 1 - p)))) {
        Fail(records, index, file, 1,
             p == end ? "the file is empty, not a log" : "not a log's header (\"\xB5s\",\"A/D 0\",\"A/D 1\")");
      }
      p = lf + 1;
      lineNumber = 2;
      const std::lock_guard lock(FMutex);
      FFiles.push_back({FPaths[file], static_cast<std::uint64_t>(p - buffer.data())});
    }
    // Whole lines only: up to the last line end of what has been read.
    const auto* lastLf = static_cast<const char*>(memrchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const whole = lastLf ? lastLf + 1 : p;
    while (p < whole) {
      TLogLine line;
      const char* const next = ParseLogLineAt(p, line);
      if (!next) Fail(records, index, file, lineNumber, "damaged line");
      switch (Step(line.Microseconds)) {
        case TStep::Forward: break;
        case TStep::Back: Fail(records, index, file, lineNumber, StepProblem(line.Microseconds));
        case TStep::Gap:
          NoteGap(file, lineNumber, StepProblem(line.Microseconds));
          Advance(line.Microseconds);
          break;
      }
      if (FScanned % IndexSpacing == 0) [[unlikely]] {
        index.push_back(
            {file, offset + static_cast<std::uint64_t>(p - buffer.data()), FScanned, FTick, line.Microseconds});
      }
      records.push_back({FTick, line.Volts0, line.Volts1});
      ++FScanned;
      ++lineNumber;
      p = next;
    }
    Publish(records, index);
    const auto rest = static_cast<std::size_t>(end - p);
    if (got == 0) {
      if (rest == 0) return;
      std::string what = "the last line is cut off";
      if (last) what += ": the run is shown up to the line before";
      Fail(records, index, file, lineNumber, what, true);
    }
    if (rest > kLongestLine) Fail(records, index, file, lineNumber, "damaged line");
    std::memmove(buffer.data(), p, rest);
    offset += static_cast<std::uint64_t>(p - buffer.data());
    have = rest;
  }
}

void TLogScan::Publish(std::vector<TRecord>& records, std::vector<TIndexEntry>& index) {
  const std::lock_guard lock(FMutex);
  if (!records.empty()) {
    if (FRecords == 0) FFirstTick = records.front().Tick;
    for (const TRecord& record : records) FEnvelope.Add(record.Tick, record.Volts0, record.Volts1);
    FRecords += records.size();
    FLastTick = records.back().Tick;
  }
  FIndex.insert(FIndex.end(), index.begin(), index.end());
  records.clear();
  index.clear();
}

std::string TLogScan::FaultAt(std::size_t file, std::uint64_t lineNumber, const std::string& what) const {
  std::string problem = FPaths[file];
  problem += ", line " + Decimal(lineNumber) + ": ";
  problem += what;
  return problem;
}

void TLogScan::NoteGap(std::size_t file, std::uint64_t lineNumber, const std::string& what) {
  std::string problem = FaultAt(file, lineNumber, what);
  const std::lock_guard lock(FMutex);
  if (FProblem.empty()) FProblem = std::move(problem);
}

void TLogScan::Fail(std::vector<TRecord>& records, std::vector<TIndexEntry>& index, std::size_t file,
                    std::uint64_t lineNumber, const std::string& what, bool cutOff) {
  Publish(records, index);
  std::string problem = FaultAt(file, lineNumber, what);
  const std::lock_guard lock(FMutex);
  FProblem = std::move(problem);
  FCutOff = cutOff;
  throw TFault();
}

std::string TLogScan::Problem() const {
  const std::lock_guard lock(FMutex);
  return FProblem;
}

bool TLogScan::CutOff() const {
  const std::lock_guard lock(FMutex);
  return FCutOff;
}

std::uint64_t TLogScan::Records() const {
  const std::lock_guard lock(FMutex);
  return FRecords;
}

std::uint64_t TLogScan::FirstTick() const {
  const std::lock_guard lock(FMutex);
  return FFirstTick;
}

std::uint64_t TLogScan::LastTick() const {
  const std::lock_guard lock(FMutex);
  return FLastTick;
}

int TLogScan::FinestKeptLevel() const {
  const std::lock_guard lock(FMutex);
  return FEnvelope.FinestLevel();
}

std::size_t TLogScan::MemoryBytes() const {
  const std::lock_guard lock(FMutex);
  return FEnvelope.MemoryBytes() + FIndex.capacity() * sizeof(TIndexEntry);
}

void TLogScan::Columns(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const {
  {
    const std::lock_guard lock(FMutex);
    if (level >= FEnvelope.FinestLevel()) {
      FEnvelope.Columns(level, from, to, out);
      return;
    }
  }
  ReadDetail(level, from, to, out);
}

void TLogScan::ReadDetail(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const {
  out.clear();
  TIndexEntry start;
  std::uint64_t records;
  std::vector<TFileInfo> files;
  {
    const std::lock_guard lock(FMutex);
    if (FIndex.empty()) return;
    auto after = std::upper_bound(FIndex.begin(), FIndex.end(), from,
                                  [](std::uint64_t tick, const TIndexEntry& e) { return tick < e.Tick; });
    start = after == FIndex.begin() ? *after : *(after - 1);
    records = FRecords;
    files = FFiles;
  }
  TRunEnvelope detail(~std::size_t{0}, level);
  // Whole columns: from the start of the one holding `from` to the end of
  // the one holding `to`.
  const int shift = TEnvelope::FinestShift + level;
  const std::uint64_t first = from >> shift << shift;
  const std::uint64_t past = ((to >> shift) + 1) << shift;
  std::uint64_t record = start.Record, tick = start.Tick;
  std::uint32_t last = start.Microseconds;
  std::vector<char> buffer(kDetailBlock + kLongestLine + 2 * LogLinePadding);
  for (std::size_t file = start.File; file < files.size() && record < records && tick < past; ++file) {
    TLogFile log(files[file].Path);
    log.Seek(file == start.File ? start.Offset : files[file].DataStart);
    std::size_t have = 0;
    for (;;) {
      const std::size_t got = log.Read(buffer.data() + have, kDetailBlock);
      const char* p = buffer.data();
      const char* const end = p + have + got;
      const auto* lastLf = static_cast<const char*>(memrchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* const whole = lastLf ? lastLf + 1 : p;
      for (const char* next; record < records && p < whole; p = next) {
        TLogLine line;
        next = ParseLogLineAt(p, line);
        if (!next) break;
        tick += std::uint64_t{(line.Microseconds - last) & (MicrosecondsWrap - 1)} * TicksPerMicrosecond;
        last = line.Microseconds;
        if (tick >= past) break;
        if (tick >= first) detail.Add(tick, line.Volts0, line.Volts1);
        ++record;
      }
      if (got == 0 || record >= records || tick >= past) break;
      have = std::min(static_cast<std::size_t>(end - p), kLongestLine);
      std::memmove(buffer.data(), p, have);
    }
  }
  detail.Columns(level, from, to, out);
}
