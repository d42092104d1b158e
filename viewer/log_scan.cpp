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
  // The field only runs forward, wrapping at 2^27 µs. A step of half the
  // wrap or more may as well be a step back; it is taken forward (a gap), so
  // that the rest of the run is kept.
  const std::uint32_t step = (microseconds - FLastMicroseconds) & (MicrosecondsWrap - 1);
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
  // The field cannot tell a long gap from a step back across the wrap.
  std::string what = step >= MicrosecondsWrap / 2 ? "the time goes back, or skips more than 67 s"
                                                  : "a gap of " + Seconds(step) + " in the time";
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
  TLineEnd lineEnd = TLineEnd::CrLf;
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
      // The header's line end says the data lines' (CR LF, or LF alone).
      lineEnd = lf && lf != p && lf[-1] == '\r' ? TLineEnd::CrLf : TLineEnd::Lf;
      const char* const headerEnd = lineEnd == TLineEnd::CrLf ? lf - 1 : lf;
      if (!lf || !IsLogHeader(std::string_view(p, static_cast<std::size_t>(headerEnd - p)))) {
        Fail(records, index, file, 1,
             p == end ? "the file is empty, not a log" : "not a log's header (\"\xB5s\",\"A/D 0\",\"A/D 1\")");
      }
      p = lf + 1;
      lineNumber = 2;
      const std::lock_guard lock(FMutex);
      FFiles.push_back({FPaths[file], static_cast<std::uint64_t>(p - buffer.data()), lineEnd});
    }
    // Whole lines only: up to the last line end of what has been read.
    const auto* lastLf = static_cast<const char*>(memrchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const whole = lastLf ? lastLf + 1 : p;
    while (p < whole) {
      TLogLine line;
      const char* const next = ParseLogLineAt(p, line, lineEnd);
      if (!next) Fail(records, index, file, lineNumber, "damaged line");
      switch (Step(line.Microseconds)) {
        case TStep::Forward: break;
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

bool TLogScan::StartOf(std::uint64_t tick, TReadBack& back) const {
  const std::lock_guard lock(FMutex);
  if (FIndex.empty()) return false;
  auto after = std::upper_bound(FIndex.begin(), FIndex.end(), tick,
                                [](std::uint64_t t, const TIndexEntry& e) { return t < e.Tick; });
  back.Start = after == FIndex.begin() ? *after : *(after - 1);
  back.Records = FRecords;
  back.Files = FFiles;
  return true;
}

template <class TVisit>
void TLogScan::ReadBack(const TReadBack& back, TVisit visit) const {
  const TIndexEntry& start = back.Start;
  std::uint64_t record = start.Record, tick = start.Tick;
  std::uint32_t last = start.Microseconds;
  std::vector<char> buffer(kDetailBlock + kLongestLine + 2 * LogLinePadding);
  for (std::size_t file = start.File; file < back.Files.size() && record < back.Records; ++file) {
    TLogFile log(back.Files[file].Path);
    log.Seek(file == start.File ? start.Offset : back.Files[file].DataStart);
    std::size_t have = 0;
    for (;;) {
      const std::size_t got = log.Read(buffer.data() + have, kDetailBlock);
      const char* p = buffer.data();
      const char* const end = p + have + got;
      const auto* lastLf = static_cast<const char*>(memrchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* const whole = lastLf ? lastLf + 1 : p;
      for (const char* next; record < back.Records && p < whole; p = next) {
        TLogLine line;
        next = ParseLogLineAt(p, line, back.Files[file].LineEnd);
        if (!next) break;
        tick += std::uint64_t{(line.Microseconds - last) & (MicrosecondsWrap - 1)} * TicksPerMicrosecond;
        last = line.Microseconds;
        if (!visit(tick, line)) return;
        ++record;
      }
      if (got == 0 || record >= back.Records) break;
      have = std::min(static_cast<std::size_t>(end - p), kLongestLine);
      std::memmove(buffer.data(), p, have);
    }
  }
}

void TLogScan::ReadDetail(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const {
  out.clear();
  TReadBack back;
  if (!StartOf(from, back)) return;
  TRunEnvelope detail(~std::size_t{0}, level);
  // Whole columns: from the start of the one holding `from` to the end of
  // the one holding `to`.
  const int shift = TEnvelope::FinestShift + level;
  const std::uint64_t first = from >> shift << shift;
  const std::uint64_t past = ((to >> shift) + 1) << shift;
  ReadBack(back, [&](std::uint64_t tick, const TLogLine& line) {
    if (tick >= past) return false;
    if (tick >= first) detail.Add(tick, line.Volts0, line.Volts1);
    return true;
  });
  detail.Columns(level, from, to, out);
}

std::uint64_t TLogScan::RecordsBefore(std::uint64_t tick) const {
  TReadBack back;
  if (!StartOf(tick, back) || back.Start.Tick >= tick) return 0;
  std::uint64_t records = back.Start.Record;
  ReadBack(back, [&](std::uint64_t at, const TLogLine&) {
    if (at >= tick) return false;
    ++records;
    return true;
  });
  return records;
}

std::uint64_t TLogScan::RecordsBetween(std::uint64_t from, std::uint64_t to) const {
  return to < from ? 0 : RecordsBefore(to + 1) - RecordsBefore(from);
}
