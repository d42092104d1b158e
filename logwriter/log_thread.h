#pragma once
// TLogThread: writes queued texts to the log file on a thread of its own.
//
// Contract: created, fed (Add) and destroyed on the main thread; the writer's
// thread runs Execute() alone. Destruction returns only once every text
// queued before it is in the file and the file is closed (or at once when
// the writer has already ended on an error, after its box was dismissed).

#include <cstdint>
#include <memory>
#include <optional>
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
  /// created, or when another log writer, in this process or another, has it
  /// open (then nothing is emptied); then no thread runs and nothing stays
  /// open.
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
  /// Whether the writer ended on an error, or was abandoned, so that not
  /// every queued text reached the file. Final once Finish() has returned.
  bool EndedOnError() const;

  /// Bytes of the texts queued and not yet written. Any thread.
  std::uint64_t QueuedBytes() const;
  /// Gives up what is still to be written: the queued texts are dropped, as
  /// are the texts added later, and the writer ends. A writer with nothing
  /// left to write is not affected. A text being written to
  /// a file is finished; one whose write waits for room in a pipe is ended
  /// at a line end, so the file or pipe ends with a whole line. No box is
  /// shown; EndedOnError() becomes true. The bytes dropped are added to
  /// AbandonedLogBytes(), texts added later included. Any thread, while the
  /// writer exists. False when nothing was left to give up (or the writer had
  /// already ended).
  bool Abandon();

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
  bool WaitForText();
  void KeepWritingBehind();
  void WriteWhole(const std::string& text, std::uint64_t& kept);
  void EndOnError(const std::string& text, const char* caption, std::optional<std::uint64_t> lost);
  void LetGo(std::uint64_t lost);
  static void ReleaseNodes(TStrLink* list);
  void Written(std::string text);
  bool Keep(std::string& text);
  bool QueueEmpty() const;

  std::unique_ptr<TLogStream> FStream;
  TStrLink* FHead = nullptr;  // guarded by FMutex
  TStrLink* FTail = nullptr;  // guarded by FMutex
  /// Counts queued nodes not yet taken, plus destruction's one wake-up.
  TSemaphore FSemaphore;
  /// Guards FHead, FTail, the Next links of queued nodes, FEnded,
  /// FAbandoned, FClosed, FQueuedBytes, FWriting and the FStream pointer
  /// (which the writer's thread reads freely while it runs); held only for
  /// the pointer updates of one enqueue or dequeue.
  mutable TMutex FMutex;
  /// Set when the writer ended on an error or was abandoned: texts are
  /// dropped, not queued.
  bool FEnded = false;
  bool FAbandoned = false;
  /// Set by Finish(): texts are dropped, not queued.
  bool FClosed = false;
  /// Bytes of the texts queued or being written.
  std::uint64_t FQueuedBytes = 0;
  /// The size of the text being written, taken from the queue.
  std::optional<std::uint64_t> FWriting;
  /// Written texts waiting for TakeWrittenText(), the latest last; guarded
  /// by FMutex. Enough to cover the texts queued while the writer is busy or
  /// pausing, so that new texts are built in storage already touched rather
  /// than in fresh pages (a page fault each); capped so that a burst does not
  /// hold its memory for the rest of the run.
  std::vector<std::string> FWritten;
  std::size_t FWrittenBytes = 0;
  /// Main thread only: Finish() has run.
  bool FFinished = false;
};

// The log writers that exist, as a whole: what a stop signal asks of them.

/// Bytes queued in every log writer and not yet written. Any thread.
std::uint64_t QueuedLogBytes();
/// Abandon() for every log writer; how many had anything left to give up
/// (queued texts, or one being written). Any thread.
int AbandonLogWriters();
/// The bytes that abandoning has dropped in all, once every abandoned writer
/// has let go of the text it was writing; nullopt until then. Any thread.
std::optional<std::uint64_t> AbandonedLogBytes();
