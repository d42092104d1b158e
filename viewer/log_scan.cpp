/*
 * Scans a recorded run's files in order on one thread while other threads ask about the run.
 * Execute() takes each file through ReadHeader() and then ScanChunk(), which parses some lines,
 * has their times unwrapped and makes them visible through Publish(), under FMutex. A fault is
 * stored first, then thrown to unwind to Execute(). Queries for single records or fine columns
 * copy an index entry under the lock, then reopen the files and parse again without it.
 */
#include "viewer/log_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "files/plain_file.h"
#include "platform/os/text.h"
#include "viewer/block_reader.h"
#include "viewer/log_lines.h"

namespace {

/// Bytes per read while scanning, and while reading detail back.
constexpr std::size_t kScanBlock = std::size_t{256} << 10;
constexpr std::size_t kDetailBlock = std::size_t{1} << 20;

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

/// A log's file for reading: paths are the program's text, the system's
/// names UTF-8.
TPlainFile OpenLog(const std::string& path) { return TPlainFile::OpenRegular(Cp1252ToUtf8(path), path); }

}  // namespace

/// Ends the scan at a fault, once it is published.
class TLogScan::TFault {};

TLogScan::TLogScan(std::vector<std::string> paths, std::size_t maxColumns)
    : FPaths(std::move(paths)), FEnvelope(maxColumns) {
  // A file that cannot be opened throws here, before the thread exists, so nothing is left to
  // join.
  std::uint64_t total = 0;
  for (const std::string& path : FPaths) total += OpenLog(path).Size();
  FBytesTotal = total;
  FThread = std::thread([this] { Execute(); });
}

// The scan looks at FStop between files and between blocks, so the join waits for the block in
// hand.
TLogScan::~TLogScan() {
  FStop = true;
  FThread.join();
}

void TLogScan::WaitFinished() {
  std::unique_lock lock(FMutex);
  FFinishedChanged.wait(lock, [this] { return FFinished.load(); });
}

// An exception leaving the thread's function would end the program, so the handlers turn it into
// FProblem's text, over any gap noted. For a TFault, Fail() has already done so.
void TLogScan::Execute() {
  try {
    for (std::size_t file = 0; file < FPaths.size() && !FStop; ++file) ScanFile(file, file + 1 == FPaths.size());
  } catch (const TFault&) {
  } catch (const EPlainFileError& error) {
    const std::lock_guard lock(FMutex);
    FProblem = error.Line();
  } catch (const std::bad_alloc&) {
    const std::lock_guard lock(FMutex);
    FProblem = "Out of memory";
  } catch (const std::exception& error) {
    const std::lock_guard lock(FMutex);
    FProblem = error.what();
  }
  // Reached after a fault or a stop too, or WaitFinished() would block for good. The handlers' own
  // locks are released by now.
  const std::lock_guard lock(FMutex);
  FEnvelope.ReleaseSpare();
  FFinished = true;
  FFinishedChanged.notify_all();
}

TLineEnd TLogScan::ReadHeader(TBlockReader& reader, std::size_t file) {
  for (;;) {
    const std::size_t got = reader.Read();
    FBytesRead += got;
    const char* const p = reader.Data();
    const char* const end = reader.End();
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    // Reads on until a line end turns up, the file ends, or the bytes held reach the longest
    // line's length.
    if (!lf && got != 0 && end - p < static_cast<std::ptrdiff_t>(LongestLogLine)) continue;
    // The header's line end says the data lines' (CR LF, or LF alone).
    const TLineEnd lineEnd = lf && lf != p && lf[-1] == '\r' ? TLineEnd::CrLf : TLineEnd::Lf;
    const char* const headerEnd = lineEnd == TLineEnd::CrLf ? lf - 1 : lf;
    if (!lf || !IsLogHeader(std::string_view(p, static_cast<std::size_t>(headerEnd - p)))) {
      Fail(file, 1, p == end ? "the file is empty, not a log" : "not a log's header (\"\xB5s\",\"A/D 0\",\"A/D 1\")");
    }
    reader.Use(lf + 1);
    const std::lock_guard lock(FMutex);
    // Files are added in order, so a file's place here is its number in the index entries, and it
    // is here before its first record is published.
    FFiles.push_back({FPaths[file], reader.OffsetOf(lf + 1), lineEnd});
    return lineEnd;
  }
}

void TLogScan::ScanFile(std::size_t file, bool last) {
  const TPlainFile log = OpenLog(FPaths[file]);
  TBlockReader reader(log, 0, kScanBlock);
  const auto chunk = std::make_unique<TChunk>();
  std::vector<TIndexEntry> index;
  FLineEnd = ReadHeader(reader, file);
  FParseLines = LinesParser(WidestLineClassifier(), FLineEnd);
  std::uint64_t lineNumber = 2;
  // The header's block holds lines already: the first pass reads no more.
  for (bool first = true;; first = false) {
    if (FStop) return;
    std::size_t got = 1;
    if (!first) {
      got = reader.Read();
      FBytesRead += got;
    }
    const char* p = reader.Data();
    const char* const whole = reader.WholeEnd();
    while (p < whole) p = ScanChunk(p, whole, reader, file, lineNumber, *chunk, index);
    reader.Use(p);
    const auto rest = static_cast<std::size_t>(reader.End() - p);
    // At the end of the file, leftover bytes are a line without its end. That ends the run in an
    // earlier file too; only the wording differs.
    if (got == 0) {
      if (rest == 0) return;
      std::string what = "the last line is cut off";
      if (last) what += ": the run is shown up to the line before";
      Fail(file, lineNumber, what, true);
    }
    if (rest > LongestLogLine) Fail(file, lineNumber, "damaged line");
  }
}

const char* TLogScan::ScanChunk(const char* p, const char* whole, const TBlockReader& reader, std::size_t file,
                                std::uint64_t& lineNumber, TChunk& chunk, std::vector<TIndexEntry>& index) {
  // Up to the next index entry, so that its line starts a chunk.
  const std::uint64_t record = FTime.Records();
  // Chunks never pass a multiple of IndexSpacing. At record 16000 there are 384 to go, so this
  // chunk takes at most 384 lines and a later one starts exactly at 16384.
  const std::uint64_t untilIndex = IndexSpacing - record % IndexSpacing;
  const std::size_t most = untilIndex < TChunk::Lines ? static_cast<std::size_t>(untilIndex) : TChunk::Lines;
  const std::uint64_t offset = reader.OffsetOf(p);
  std::size_t count = 0;
  bool damaged = false;
  while (count < most && p < whole) {
    // Stops early at a line it leaves to the field parser; p then stands at that line, and slot
    // `count` is free for it.
    count += FParseLines(p, whole, most - count, chunk.At(count));
    if (count == most || p >= whole) break;
    // A line that is not usual (an exponent, the regional separator) or
    // is damaged: field by field.
    TLogLine line;
    const char* const next = ParseLogLineByField(p, line, FLineEnd);
    if (!next) {
      damaged = true;
      break;
    }
    chunk.Microseconds[count] = line.Microseconds;
    chunk.Volts0[count] = line.Volts0;
    chunk.Volts1[count] = line.Volts1;
    ++count;
    p = next;
  }
  TakeTimes(chunk, count, file, lineNumber);
  // Record 0 gets an entry too, so a run with any record has an index. With no line parsed,
  // Ticks[0] is not this chunk's.
  if (count != 0 && record % IndexSpacing == 0) {
    index.push_back({file, offset, record, chunk.Ticks[0], chunk.Microseconds[0]});
  }
  lineNumber += count;
  Publish(chunk, count, index);
  if (damaged) Fail(file, lineNumber, "damaged line");
  return p;
}

// Take() returns how many times it took before a gap. With 5 lines and a gap at the fourth, it
// takes 3, index 3 is advanced by hand, and the next call takes index 4.
void TLogScan::TakeTimes(TChunk& chunk, std::size_t count, std::size_t file, std::uint64_t lineNumber) {
  for (std::size_t done = 0; (done += FTime.Take(&chunk.Microseconds[done], &chunk.Ticks[done], count - done)) < count;
       ++done) {
    // A gap: named, and taken forward all the same.
    NoteGap(file, lineNumber + done, StepProblem(FTime.LastMicroseconds(), chunk.Microseconds[done]));
    FTime.Advance(chunk.Microseconds[done]);
    chunk.Ticks[done] = FTime.Tick();
  }
}

// One lock covers the envelope, the counts and the index, so a query sees them in step: no index
// entry is for a record beyond FRecords.
void TLogScan::Publish(const TChunk& chunk, std::size_t count, std::vector<TIndexEntry>& index) {
  const std::lock_guard lock(FMutex);
  if (count != 0) {
    if (FRecords == 0) FFirstTick = chunk.Ticks[0];
    FEnvelope.AddRun(chunk.Ticks.data(), chunk.Volts0.data(), chunk.Volts1.data(), count);
    FRecords += count;
    FLastTick = chunk.Ticks[count - 1];
  }
  FIndex.insert(FIndex.end(), index.begin(), index.end());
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
  // The first gap stays; a later fault replaces it through Fail().
  if (FProblem.empty()) FProblem = std::move(problem);
}

// Throws with the lock held; unwinding releases it before Execute() catches the fault and locks
// again.
void TLogScan::Fail(std::size_t file, std::uint64_t lineNumber, const std::string& what, bool cutOff) {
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

// Each getter locks for itself, so two calls may describe different moments while the scan runs.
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
    // Checked and answered under one lock, since the scan could drop the level in between.
    // ReadDetail() waits until the scope ends because it locks the mutex itself.
    if (level >= FEnvelope.FinestLevel()) {
      FEnvelope.Columns(level, from, to, out);
      return;
    }
  }
  ReadDetail(level, from, to, out);
}

bool TLogScan::StartAt(std::uint64_t TIndexEntry::*key, std::uint64_t value, TReadBack& back) const {
  const std::lock_guard lock(FMutex);
  if (FIndex.empty()) return false;
  // Neither key ever falls along the index. With entries at records 0, 16384 and 32768, record
  // 20000 finds 32768 as the first beyond it and starts at 16384.
  auto after = std::upper_bound(FIndex.begin(), FIndex.end(), value,
                                [key](std::uint64_t v, const TIndexEntry& e) { return v < e.*key; });
  back.Start = after == FIndex.begin() ? *after : *(after - 1);
  back.Records = FRecords;
  back.Files = FFiles;
  return true;
}

// Parses again from the index entry on, across files, carrying the tick and the last µs field
// along. The entry's own line is a step of zero, which gives back its tick. Reading stops at
// back.Records, as the scan may not have checked the lines beyond. No lock is held, so the scan
// can go on.
template <class TVisit>
void TLogScan::ReadBack(const TReadBack& back, TVisit visit) const {
  const TIndexEntry& start = back.Start;
  std::uint64_t record = start.Record, tick = start.Tick;
  std::uint32_t last = start.Microseconds;
  for (std::size_t file = start.File; file < back.Files.size() && record < back.Records; ++file) {
    const TPlainFile log = OpenLog(back.Files[file].Path);
    TBlockReader reader(log, file == start.File ? start.Offset : back.Files[file].DataStart, kDetailBlock);
    while (record < back.Records && reader.Read() != 0) {
      const char* p = reader.Data();
      for (const char* const whole = reader.WholeEnd(); record < back.Records && p < whole; ++record) {
        TLogLine line;
        const char* const next = ParseLogLineAt(p, line, back.Files[file].LineEnd);
        // The scan ended the run at a damaged line.
        if (!next) return;
        tick = UnwrapTicks(tick, last, line.Microseconds);
        last = line.Microseconds;
        // The text points into the reader's block, so a visitor must copy what it keeps.
        if (!visit(tick, line, std::string_view(p, static_cast<std::size_t>(next - p)))) return;
        p = next;
      }
      reader.Use(p);
    }
  }
}

void TLogScan::ReadDetail(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const {
  out.clear();
  TReadBack back;
  if (!StartOf(from, back)) return;
  // Has no column limit, so no level is dropped and `level` stays the finest, as Columns() below
  // needs.
  TRunEnvelope detail(~std::size_t{0}, level);
  // Whole columns: from the start of the one holding `from` to the end of
  // the one holding `to`.
  const int shift = TEnvelope::FinestShift + level;
  const std::uint64_t first = from >> shift << shift;
  const std::uint64_t past = ((to >> shift) + 1) << shift;
  ReadBack(back, [&](std::uint64_t tick, const TLogLine& line, std::string_view) {
    if (tick >= past) return false;
    if (tick >= first) detail.Add(tick, line.Volts0, line.Volts1);
    return true;
  });
  detail.Columns(level, from, to, out);
}

std::uint64_t TLogScan::RecordsBefore(std::uint64_t tick) const {
  TReadBack back;
  {
    // From the last entry before the tick: one at the tick may have records
    // before it at the tick too, or before the tick.
    const std::lock_guard lock(FMutex);
    const auto at = std::lower_bound(FIndex.begin(), FIndex.end(), tick,
                                     [](const TIndexEntry& e, std::uint64_t t) { return e.Tick < t; });
    // The first entry is record 0, so nothing lies before it; an empty index ends here too.
    if (at == FIndex.begin()) return 0;
    back.Start = *(at - 1);
    back.Records = FRecords;
    back.Files = FFiles;
  }
  // Counts on from the entry's number: 100 records found after entry 16384 give 16484. The next
  // entry is at the tick or later, so at most IndexSpacing records are counted.
  std::uint64_t records = back.Start.Record;
  ReadBack(back, [&](std::uint64_t at, const TLogLine&, std::string_view) {
    if (at >= tick) return false;
    ++records;
    return true;
  });
  return records;
}

std::uint64_t TLogScan::RecordsBetween(std::uint64_t from, std::uint64_t to) const {
  // `to` is included, hence to + 1. With records at ticks 10, 20, 20 and 30, from 20 to 20 gives 3
  // - 1 = 2.
  return to < from ? 0 : RecordsBefore(to + 1) - RecordsBefore(from);
}

void TLogScan::ReadRecords(std::uint64_t first, std::uint64_t count,
                           const std::function<bool(const TSpanLine&)>& visit) const {
  TReadBack back;
  if (count == 0 || !StartOfRecord(first, back)) return;
  std::uint64_t record = back.Start.Record;
  const std::uint64_t past = first + count;
  // For records 20000 to 20004, reading starts at 16384: 3616 records are passed over, five are
  // visited, and 20005 ends it.
  ReadBack(back, [&](std::uint64_t tick, const TLogLine& line, std::string_view text) {
    const std::uint64_t at = record++;
    if (at >= past) return false;
    return at < first || visit(TSpanLine{tick, line, text});
  });
}

std::string TLogScan::HeaderLine() const {
  std::string path;
  std::uint64_t size = 0;
  {
    const std::lock_guard lock(FMutex);
    if (FFiles.empty()) return {};
    path = FFiles.front().Path;
    // The header starts at byte 0, so the data's offset is its length, line end included.
    size = FFiles.front().DataStart;
  }
  std::string header(static_cast<std::size_t>(size), '\0');
  header.resize(OpenLog(path).PRead(header.data(), header.size(), 0));
  return header;
}
