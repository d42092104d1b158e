#pragma once
// TLogScan: a recorded run read back. One thread reads the log's files once,
// in order (a split log's NAME.EXT, NAME-0002.EXT, ...), checks every line,
// unwraps the µs column as the live chart does and fills the run's envelope;
// meanwhile any thread may ask for the columns of any part of the run. What
// is finer than the envelope keeps is read back from the file, from a
// sparse index of line offsets, so that memory stays bounded whatever the
// log's size.
//
// The first fault ends the run there: a wrong header, a damaged line, or a
// cut-off last line (as after a crash). Problem() names the file and line;
// what came before it is shown. A gap in the time (records missing) is
// named the same way, but the run goes on after it: the rest of a long run
// is worth seeing, the gap's place too. A step of half the wrap or more
// (67 s) may be a gap or a step back; it is read as a gap, and named as both.
// A file that cannot be opened raises EPlainFileError from the constructor;
// one that cannot be read later ends the run there, as a fault does.
//
// Its parts: the time column's rules (viewer/time_rules.h), the block
// reader that both the scan and the detail read go through
// (viewer/block_reader.h), the envelope (viewer/run_envelope.h) and the
// sparse index here, and the thread around them.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "viewer/line_classifier.h"
#include "viewer/log_lines.h"
#include "viewer/run_envelope.h"
#include "viewer/time_rules.h"

class TBlockReader;

class TLogScan {
 public:
  static constexpr std::uint64_t TicksPerMicrosecond = LogTicksPerMicrosecond;
  /// Records between two entries of the index.
  static constexpr std::uint64_t IndexSpacing = 16384;

  /// Starts reading the files. maxColumns bounds each envelope level.
  explicit TLogScan(std::vector<std::string> paths, std::size_t maxColumns = std::size_t{1} << 19);
  /// Stops the reading.
  ~TLogScan();
  TLogScan(const TLogScan&) = delete;
  TLogScan& operator=(const TLogScan&) = delete;

  /// Blocks until the files are read (or the first fault).
  void WaitFinished();
  bool Finished() const noexcept { return FFinished.load(); }
  /// Bytes of all the files, and how many of them have been read.
  std::uint64_t BytesTotal() const noexcept { return FBytesTotal.load(); }
  std::uint64_t BytesRead() const noexcept { return FBytesRead.load(); }

  /// The fault that ended the run, else the first gap, else "" (also while
  /// reading).
  std::string Problem() const;
  /// Whether the run ends at a cut-off line.
  bool CutOff() const;
  /// Records read so far, and the unwrapped ticks of the first and the last.
  std::uint64_t Records() const;
  std::uint64_t FirstTick() const;
  std::uint64_t LastTick() const;
  /// The finest envelope level kept; finer columns are read from the file.
  int FinestKeptLevel() const;
  /// Bytes the envelope keeps.
  std::size_t MemoryBytes() const;

  /// The columns of `level` holding ticks from `from` to `to` of the
  /// records read so far, oldest first, into `out`; from the file where
  /// the envelope keeps no columns this fine.
  void Columns(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const;
  /// How many of the records read so far lie at ticks from `from` to `to`;
  /// read back from the file near both ends.
  std::uint64_t RecordsBetween(std::uint64_t from, std::uint64_t to) const;

  /// A record as its file holds it: its unwrapped tick, its values, and its
  /// line's bytes with the line end.
  struct TSpanLine {
    std::uint64_t Tick;
    TLogLine Line;
    std::string_view Text;
  };
  /// How many of the records read so far lie before `tick`: the first of
  /// those from `tick` on is the record of this number (counted from 0).
  std::uint64_t RecordsBefore(std::uint64_t tick) const;
  /// Tells `visit` the records read so far from record `first` on (counted
  /// from 0), `count` of them at most, in order, read back from the files
  /// (a span may be gigabytes), until it returns false.
  void ReadRecords(std::uint64_t first, std::uint64_t count, const std::function<bool(const TSpanLine&)>& visit) const;
  /// The first file's header line as written, with its line end; empty
  /// before it is read.
  std::string HeaderLine() const;

 private:
  struct TFileInfo {
    std::string Path;
    std::uint64_t DataStart = 0;  // the first data line's offset
    TLineEnd LineEnd = TLineEnd::CrLf;
  };
  /// Where a line starts, and the unwrapped tick and µs field of its record.
  struct TIndexEntry {
    std::size_t File;
    std::uint64_t Offset;
    std::uint64_t Record;
    std::uint64_t Tick;
    std::uint32_t Microseconds;
  };
  /// Lines read and not yet published, a column each: the chunk's lines
  /// are read, their times taken and their records folded into the
  /// envelope in three loops over these arrays, each of them in the cache.
  struct TChunk {
    static constexpr std::size_t Lines = 1024;
    std::array<std::uint32_t, Lines> Microseconds;
    std::array<std::uint64_t, Lines> Ticks;
    std::array<double, Lines> Volts0, Volts1;
    TLineColumns At(std::size_t i) noexcept { return {&Microseconds[i], &Volts0[i], &Volts1[i]}; }
  };
  class TFault;

  void Execute();
  void ScanFile(std::size_t file, bool last);
  /// Reads the file's header line, which says how the data lines end.
  TLineEnd ReadHeader(TBlockReader& reader, std::size_t file);
  /// Reads, takes and publishes the lines from p on, up to `whole`, the
  /// next index entry or a chunk's worth; returns the byte after them.
  /// Fails at a damaged line, after publishing those before it.
  const char* ScanChunk(const char* p, const char* whole, const TBlockReader& reader, std::size_t file,
                        std::uint64_t& lineNumber, TChunk& chunk, std::vector<TIndexEntry>& index);
  /// Takes the times of the chunk's first `count` lines, the first of them
  /// line `lineNumber`, naming their gaps.
  void TakeTimes(TChunk& chunk, std::size_t count, std::size_t file, std::uint64_t lineNumber);
  void NoteGap(std::size_t file, std::uint64_t lineNumber, const std::string& what);
  void Publish(const TChunk& chunk, std::size_t count, std::vector<TIndexEntry>& index);
  std::string FaultAt(std::size_t file, std::uint64_t lineNumber, const std::string& what) const;
  /// Publishes the fault (what came before it is published already); then
  /// throws it.
  [[noreturn]] void Fail(std::size_t file, std::uint64_t lineNumber, const std::string& what, bool cutOff = false);
  /// Where reading back from the files starts for a tick: the last index
  /// entry at or before it (the first, before the run), with what the scan
  /// had read then.
  struct TReadBack {
    TIndexEntry Start{};
    std::uint64_t Records = 0;
    std::vector<TFileInfo> Files;
  };
  bool StartOf(std::uint64_t tick, TReadBack& back) const { return StartAt(&TIndexEntry::Tick, tick, back); }
  /// The same for the record of number `record`.
  bool StartOfRecord(std::uint64_t record, TReadBack& back) const {
    return StartAt(&TIndexEntry::Record, record, back);
  }
  /// The last index entry whose `key` is at most `value` (the first entry
  /// when none is).
  bool StartAt(std::uint64_t TIndexEntry::*key, std::uint64_t value, TReadBack& back) const;
  /// Tells `visit` (tick, line) each record from back.Start on, in order,
  /// until it returns false or the records the scan had read are told.
  template <class TVisit>
  void ReadBack(const TReadBack& back, TVisit visit) const;
  void ReadDetail(int level, std::uint64_t from, std::uint64_t to, std::vector<TRunColumn>& out) const;

  const std::vector<std::string> FPaths;
  std::atomic<std::uint64_t> FBytesTotal{0};
  std::atomic<std::uint64_t> FBytesRead{0};

  // The scan thread's own.
  TRunTime FTime{IndexSpacing};
  TLinesParser FParseLines = nullptr;  // the file's lines, the widest way
  TLineEnd FLineEnd = TLineEnd::CrLf;

  mutable std::mutex FMutex;  // guards what follows
  TRunEnvelope FEnvelope;
  std::vector<TFileInfo> FFiles;  // those whose header has been read
  std::vector<TIndexEntry> FIndex;
  std::uint64_t FRecords = 0;
  std::uint64_t FFirstTick = 0, FLastTick = 0;
  bool FCutOff = false;
  std::string FProblem;

  std::atomic<bool> FStop{false};
  std::atomic<bool> FFinished{false};
  std::condition_variable FFinishedChanged;  // with FMutex
  std::thread FThread;                       // last: it starts once the fields above exist
};
