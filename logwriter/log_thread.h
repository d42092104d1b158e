#pragma once
// TLogThread: writes queued texts to the log file on a thread of its own.
//
// Contract: created, fed (Add) and destroyed on the main thread; the writer's
// thread runs Execute() alone. Destruction returns only once every text
// queued before it is in the file and the file is closed (or at once when
// the writer has already ended on an error, once its failure was reported).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/log_sink.h"
#include "logwriter/log_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/thread.h"
#include "platform/os/sync.h"

/// A queued text. Allocated by Add, released once written (or dropped).
struct TStrLink {
  TStrLink* Next = nullptr;
  std::string Text;
};

/// When a writer goes on in a next file: whichever limit comes first. The
/// cut falls between two texts; each next file starts with Header.
struct TLogSplit {
  /// A file takes no text that would carry it past this many bytes, unless
  /// it holds no text but the header yet.
  std::optional<std::uint64_t> Size;
  /// The first text written this long after a file was opened goes to the next.
  std::optional<std::chrono::milliseconds> Time;
  std::string Header;
  /// The name of file `number` (2, 3, ...), asked when it is opened.
  std::function<std::string(int number)> NameOf;
  /// Told each next file's name once it is open; on the writer's thread.
  std::function<void(const std::string& name)> Opened;

  bool Splits() const { return Size.has_value() || Time.has_value(); }
};

/// Why a log writer ended on an error. Windows-1252.
struct TLogFailure {
  /// The error as the window shows it: "Stream write error", captioned
  /// "EWriteError"; "Cannot create file run-0002.csv", "EFCreateError".
  std::string Message;
  std::string ClassName;
  /// The system's words and the file ("No space left on device: run.csv");
  /// empty when nothing more is known.
  std::string Cause;
  /// The system's error number (errno, or the file layer's own code for a
  /// file another writer holds) and the file, as in Cause; 0 and empty
  /// when nothing more is known, and no file for standard output.
  std::uint32_t Error = 0;
  std::string FileName;
};

/// Told on the writer's thread, which waits for it to return: the owner
/// reports the failure (the window asks to be acknowledged first).
using TLogFailureNotice = std::function<void(const TLogFailure& failure)>;

// Final: its thread runs from the end of construction, so a derived class
// would change the object under the running thread.
class TLogThread final : public TThread, public TLogSink {
 public:
  /// Creates (or empties) the file and starts the writer. Raises
  /// EFCreateError "Cannot create file <name>" when the file cannot be
  /// created, or when another log writer, in this process or another, has it
  /// open (then nothing is emptied); then no thread runs and nothing stays
  /// open.
  /// With `split`, later files are created as it says; one that cannot be
  /// ends the writer on an error "Cannot create file <name>".
  /// `failed` is told the error that ends the writer.
  explicit TLogThread(const std::string& fileName, TLogSplit split = {}, TLogFailureNotice failed = {});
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

  /// Bytes of the texts written so far, in all the writer's files. Any thread.
  std::uint64_t BytesWritten() const { return FBytesWritten.load(std::memory_order_relaxed); }
  /// Bytes of the texts queued and not yet written. Any thread.
  std::uint64_t QueuedBytes() const;
  /// Gives up what is still to be written: the queued texts are dropped, as
  /// are the texts added later, and the writer ends. A writer with nothing
  /// left to write is not affected. A text being written to
  /// a file is finished; one whose write waits for room in a pipe is ended
  /// at a line end, so the file or pipe ends with a whole line. No failure is
  /// reported; EndedOnError() becomes true. The bytes dropped are added to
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
  bool SplitDue(std::size_t textSize) const;
  void OpenNextFile();
  void KeepWritingBehind();
  void WriteWhole(const std::string& text, std::uint64_t& kept);
  void EndOnError(const Exception& error, std::optional<std::uint64_t> lost);
  void LetGo(std::uint64_t lost);
  static void ReleaseNodes(TStrLink* list);
  void Written(std::string text);
  bool Keep(std::string& text);
  bool QueueEmpty() const;

  std::unique_ptr<TLogStream> FStream;
  /// A split log's first file once the writer has gone on to the next ones.
  std::unique_ptr<TLogStream> FFirstFile;
  // The writer's thread only, once running.
  TLogSplit FSplit;
  TLogFailureNotice FFailed;
  int FFileNumber = 1;
  std::uint64_t FCurrentFileBytes = 0;
  std::chrono::steady_clock::time_point FFileOpened = std::chrono::steady_clock::now();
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
  std::atomic<std::uint64_t> FBytesWritten{0};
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
