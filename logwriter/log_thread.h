#pragma once
// TLogThread: writes queued texts to the log file on a thread of its own.
//
// Contract: created, fed (Add) and destroyed on the main thread; the writer's
// thread runs Execute() alone. Destruction returns only once every text
// queued before it is in the file and the file is closed (or at once when
// the writer has already ended on an error, after its box was dismissed).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "logwriter/log_sink.h"
#include "logwriter/log_stream.h"
#include "platform/framework/thread.h"
#include "platform/os/sync.h"

/// A queued text. Allocated by Add, released once written (or dropped).
struct TStrLink {
  TStrLink* Next = nullptr;
  std::string Text;
};

// Final: its thread runs from the end of construction, so a derived class
// would change the object under the running thread.
class TLogThread final : public TThread, public TLogSink {
 public:
  /// Creates (or empties) the file and starts the writer. Raises
  /// EFCreateError "Cannot create file <name>" when the file cannot be
  /// created; then no thread runs and nothing stays open.
  explicit TLogThread(const std::string& fileName);
  ~TLogThread() override;

  /// Queues text behind the texts already queued and returns at once.
  /// Never waits for the file; reports nothing.
  void Add(std::string text) override;

  /// Writes every text queued so far, closes the file and ends the writer's
  /// thread, as destruction does, but keeps the object so that
  /// EndedOnError() can be asked afterwards. Texts added later are never
  /// written. Main thread; idempotent.
  void Finish();
  /// Whether the writer ended on an error, so that not every queued text
  /// reached the file. Final once Finish() has returned.
  bool EndedOnError() const;

  /// Bytes queued and not yet written (0 once the writer ended on an
  /// error), and bytes written to the file so far. Any thread; each a
  /// moment's figure, for the window to show.
  std::uint64_t QueuedBytes() const noexcept { return FQueuedBytes.load(std::memory_order_relaxed); }
  std::uint64_t FileBytes() const noexcept { return FFileBytes.load(std::memory_order_relaxed); }

  /// The storage of a text already written, handed back so that the next
  /// text can be built in it instead of in fresh memory: contents
  /// unspecified, capacity kept. An empty string when none is waiting.
  /// Main thread; never waits for the file.
  std::string TakeWrittenText() override;
  /// Adds up to `count` texts of `capacity` bytes, every page touched, to
  /// the storage that TakeWrittenText() hands out (within the same limits as
  /// written texts), so that the first texts need no fresh pages either.
  /// Main thread; may throw std::bad_alloc.
  void ReserveStorage(std::size_t count, std::size_t capacity) override;

 private:
  void Execute() override;
  TStrLink* TakeHead();
  void WriteQueued();
  void EndOnError(const std::string& text, const char* caption);
  static void ReleaseNodes(TStrLink* list);
  void KeepWritten(std::string text);
  bool Keep(std::string& text);
  bool QueueEmpty() const;

  std::unique_ptr<TLogStream> FStream;
  TStrLink* FHead = nullptr;  // guarded by FMutex
  TStrLink* FTail = nullptr;  // guarded by FMutex
  /// Counts queued nodes not yet taken, plus destruction's one wake-up.
  TSemaphore FSemaphore;
  /// Guards FHead, FTail, the Next links of queued nodes and FEnded; held only
  /// for the pointer updates of one enqueue or dequeue.
  mutable TMutex FMutex;
  /// Set when the writer ended on an error: texts are dropped, not queued.
  bool FEnded = false;
  /// Written texts waiting for TakeWrittenText(), the latest last; guarded
  /// by FMutex. Enough to cover the texts queued while the writer is busy or
  /// pausing, so that new texts are built in storage already touched rather
  /// than in fresh pages (a page fault each); capped so that a burst does not
  /// hold its memory for the rest of the run.
  std::vector<std::string> FWritten;
  std::size_t FWrittenBytes = 0;
  /// Changed under FMutex by Add() and EndOnError(), and by the writer's
  /// thread after each write; read from anywhere.
  std::atomic<std::uint64_t> FQueuedBytes{0};
  std::atomic<std::uint64_t> FFileBytes{0};
  /// Main thread only: Finish() has run.
  bool FFinished = false;
};
