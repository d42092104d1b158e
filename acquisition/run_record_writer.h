#pragma once
// TRunRecordWriter: keeps a run's record and writes it beside the log, on a
// thread of its own, so that neither Start nor the poll waits for the disk.
//
// Contract: created, fed and destroyed on the main thread, apart from
// FileOpened(), which the log writer's thread calls. Each write replaces the
// record at once (a temporary file beside it, flushed, renamed over it); a
// newer text waiting replaces an older one not yet begun. A failure is kept
// for the main thread to report; the run goes on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/run_record.h"

class TRunRecordWriter {
 public:
  TRunRecordWriter() = default;
  /// Waits for the write under way and what is waiting.
  ~TRunRecordWriter();
  TRunRecordWriter(const TRunRecordWriter&) = delete;
  TRunRecordWriter& operator=(const TRunRecordWriter&) = delete;

  /// A run logging to `record.Files[0]` has started: writes its record.
  void Begin(TRunRecord record);
  /// Whether a run's record is kept (from Begin() to End()).
  bool Running() const { return FRunning; }
  /// A next file of the split log is open. Any thread; the main thread
  /// adds it to the record at its next Serve() or at End().
  void FileOpened(const std::string& name);
  /// Whether Serve() has anything to do: a file to add, or a failure to
  /// report. Cheap enough for every idle poll.
  bool Due() const { return FDue.load(std::memory_order_acquire); }
  /// Adds the files opened since the last call and writes the record; the
  /// status line of a write that failed since, if any.
  std::optional<std::string> Serve();
  /// The run has ended as `end` says: writes the final record and waits for
  /// it; the status line of a write that failed, if any. `firstTimestamp`
  /// and the files' records complete what Begin() could not know.
  std::optional<std::string> End(TRunEnd end, std::optional<std::uint32_t> firstTimestamp,
                                 const std::vector<std::uint64_t>& fileRecords);
  /// The record as it stands (the files opened so far included).
  const TRunRecord& Record() const { return FRecord; }
  /// The log files of the series so far, first to last, the ones not yet
  /// served included. Main thread.
  std::vector<std::string> FileNames();

 private:
  void TakeOpenedFiles();
  void Write();
  std::optional<std::string> TakeFailure();
  void Run();
  void Save(const std::string& path, const std::string& text);

  TRunRecord FRecord;
  std::string FPath;  // UTF-8
  bool FRunning = false;
  std::atomic<bool> FDue{false};
  /// Guards everything below: what the log writer's thread and the record's
  /// own thread hand over. Held only to hand over, never while writing.
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FOpened;
  /// The text to write next, and where.
  std::optional<std::pair<std::string, std::string>> FPending;
  bool FWriting = false;
  bool FQuit = false;
  std::optional<std::string> FFailure;
  std::thread FThread;
};
