#include "logwriter/log_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "platform/framework/exceptions.h"

namespace {

constexpr std::size_t kKeptTexts = 64;
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
/// How long the writer lets texts gather once it has written all it had.
/// At high rates it then wakes once per batch instead of once per text:
/// each wake-up costs both threads a trip through the kernel.
constexpr auto kGatherPause = std::chrono::milliseconds(2);

/// Every log writer that exists, for the questions of a stop signal, which
/// come on another thread than the writers' owner's.
struct TLiveWriters {
  std::mutex mutex;  // guards writers; taken before a writer's FMutex
  std::vector<TLogThread*> writers;
  /// Bytes that abandoning dropped, in all.
  std::atomic<std::uint64_t> abandoned{0};
  /// Abandoned writers still writing the text they had begun.
  std::atomic<int> lettingGo{0};
};

TLiveWriters& LiveWriters() {
  static TLiveWriters live;
  return live;
}

}  // namespace

// Two writers on one file would overwrite each other's texts, and the later
// one would first empty the file: a writer refuses a file another writer of
// this program has open. Other programs may still read and write it.
//
// The thread exists, suspended, before the file is opened; it runs only
// once the stream, the semaphore and the mutex exist. If any of them cannot
// be made, the members already made are destroyed and the base releases the
// thread without running it.
TLogThread::TLogThread(const std::string& fileName, TLogSplit split, TLogFailureNotice failed)
    : TThread(true),
      FStream(std::make_unique<TLogStream>(fileName, kLogFileOpenMode, true)),
      FSplit(std::move(split)),
      FFailed(std::move(failed)) {
  FWritten.reserve(kKeptTexts);  // keeping a text never allocates
  {
    std::lock_guard lock(LiveWriters().mutex);
    LiveWriters().writers.push_back(this);
  }
  Resume();
}

TLogThread::~TLogThread() {
  Finish();
  {
    std::lock_guard lock(LiveWriters().mutex);
    std::erase(LiveWriters().writers, this);
  }
  // Texts that a writer ended on an error will never write.
  ReleaseNodes(FHead);
}

void TLogThread::Finish() {
  if (FFinished) return;
  FFinished = true;
  FSemaphore.Release();  // the wake-up beyond the queued nodes
  Shutdown();
  std::unique_ptr<TLogStream> stream;
  {
    std::lock_guard lock(FMutex);  // Abandon() may reach the stream until here
    FClosed = true;
    stream = std::move(FStream);
  }
  FFirstFile.reset();
}

bool TLogThread::EndedOnError() const {
  std::lock_guard lock(FMutex);
  return FEnded;
}

std::uint64_t TLogThread::QueuedBytes() const {
  std::lock_guard lock(FMutex);
  return FQueuedBytes;
}

void TLogThread::Add(std::string text) {
  auto* node = new TStrLink{nullptr, std::move(text)};
  {
    std::lock_guard lock(FMutex);
    if (!FEnded && !FClosed) {
      (FTail != nullptr ? FTail->Next : FHead) = node;
      FTail = node;
      FQueuedBytes += node->Text.size();
      node = nullptr;
    } else if (FAbandoned) {
      LiveWriters().abandoned += node->Text.size();
    }
  }
  if (node == nullptr) {
    FSemaphore.Release();
  } else {
    delete node;  // the writer has ended: this text would never be written
  }
}

void TLogThread::Execute() {
  try {
    WriteQueued();
  } catch (const Exception& error) {
    EndOnError(error, std::nullopt);
  } catch (const std::bad_alloc&) {
    EndOnError(EOutOfMemory("Out of memory"), std::nullopt);
  }
}

/// Takes one node per pass through the semaphore until a pass finds the
/// queue empty, which happens only after destruction's wake-up (or once the
/// writer was abandoned).
void TLogThread::WriteQueued() {
  for (;;) {
    if (!WaitForText()) continue;
    std::unique_ptr<TStrLink> node(TakeHead());
    if (!node) return;
    if (SplitDue(node->Text.size())) OpenNextFile();
    std::uint64_t kept = 0;
    try {
      WriteWhole(node->Text, kept);
      FCurrentFileBytes += node->Text.size();
      FBytesWritten.fetch_add(node->Text.size(), std::memory_order_relaxed);
    } catch (const EWriteError& error) {
      EndOnError(error, node->Text.size() - kept);
      return;
    }
    Written(std::move(node->Text));
    KeepWritingBehind();
    if (QueueEmpty()) std::this_thread::sleep_for(kGatherPause);
  }
}

bool TLogThread::SplitDue(std::size_t textSize) const {
  // The header belongs to its file, and a file holds at least one text
  // after it: a text larger than the size limit still goes somewhere, and a
  // time limit shorter than the texts' pace does not leave files empty.
  if (!FSplit.Splits() || textSize == 0 || FCurrentFileBytes <= FSplit.Header.size()) return false;
  if (FSplit.Time && std::chrono::steady_clock::now() - FFileOpened >= *FSplit.Time) return true;
  return FSplit.Size && FCurrentFileBytes + textSize > *FSplit.Size;
}

/// Goes on in the next file, which starts with the header. The last file
/// is closed whole: every text in it was written completely. The first file
/// stays open until the writer finishes: its claim keeps another writer
/// from starting the same series over it. A next file that cannot take its
/// header is removed again: a file without it is no log.
void TLogThread::OpenNextFile() {
  const std::string name = FSplit.NameOf(FFileNumber + 1);
  auto next = std::make_unique<TLogStream>(name, kLogFileOpenMode, true);
  ++FFileNumber;
  FFileOpened = std::chrono::steady_clock::now();
  FCurrentFileBytes = 0;
  {
    std::lock_guard lock(FMutex);  // Abandon() reaches the stream under it
    std::swap(FStream, next);
  }
  if (FFileNumber == 2) {
    FFirstFile = std::move(next);
  } else {
    next.reset();
  }
  std::uint64_t kept = 0;
  try {
    WriteWhole(FSplit.Header, kept);
  } catch (const EWriteError&) {
    DeleteFileA(name);
    throw;
  }
  FCurrentFileBytes = FSplit.Header.size();
  if (FSplit.Opened) FSplit.Opened(name);
}

/// Waits for a pass through the semaphore; false when, before one came, a
/// write-behind step fell due and was taken. The file is never left more
/// than a step behind, however long the texts take to come.
bool TLogThread::WaitForText() {
  const std::optional<TWriteBehind::TClock::time_point> due = FStream->WriteBehindDue();
  if (!due) {
    FSemaphore.Wait();
    return true;
  }
  if (FSemaphore.WaitUntil(*due)) return true;
  FStream->KeepWritingBehind();
  return false;
}

/// Takes the write-behind step if it is due: texts that come often but are
/// small fill a window only after a long time.
void TLogThread::KeepWritingBehind() {
  const std::optional<TWriteBehind::TClock::time_point> due = FStream->WriteBehindDue();
  if (due && TWriteBehind::TClock::now() >= *due) FStream->KeepWritingBehind();
}

/// Writes all of a text or, when the write fails, none of it: a text cut
/// short by a full disk would end the file with a line that looks whole but
/// holds a wrong value. A pipe cannot take back what it passed on: `kept`
/// tells how many bytes of the text stay where they went.
void TLogThread::WriteWhole(const std::string& text, std::uint64_t& kept) {
  const std::int64_t start = FStream->Position();
  const std::uint64_t accepted = FStream->BytesAccepted();
  try {
    FStream->WriteString(text);
  } catch (const EWriteError&) {
    kept = start >= 0 && FStream->CutBack(start) ? 0 : FStream->BytesAccepted() - accepted;
    throw;
  }
}

bool TLogThread::QueueEmpty() const {
  std::lock_guard lock(FMutex);
  return FHead == nullptr;
}

// A text not kept is released after the lock, with the parameter.
void TLogThread::Written(std::string text) {
  std::lock_guard lock(FMutex);
  FQueuedBytes -= text.size();
  LetGo(0);
  Keep(text);
}

/// The text being written is done with, `lost` bytes of it not written.
/// FMutex held.
void TLogThread::LetGo(std::uint64_t lost) {
  if (!FWriting) return;
  FWriting.reset();
  // Abandon() counted this writer as letting go of its text.
  if (FAbandoned) {
    LiveWriters().abandoned += lost;
    --LiveWriters().lettingGo;
  }
}

/// Moves text into the kept storage if the limits allow. FMutex held.
bool TLogThread::Keep(std::string& text) {
  if (FWritten.size() >= kKeptTexts || FWrittenBytes + text.capacity() > kKeptBytes) return false;
  FWrittenBytes += text.capacity();
  FWritten.push_back(std::move(text));
  return true;
}

void TLogThread::ReserveStorage(std::size_t count, std::size_t capacity) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string text(capacity, '\0');  // touches every page now
    std::lock_guard lock(FMutex);
    if (!Keep(text)) return;
  }
}

std::string TLogThread::TakeWrittenText() {
  std::lock_guard lock(FMutex);
  if (FWritten.empty()) return {};
  std::string text = std::move(FWritten.back());
  FWritten.pop_back();
  FWrittenBytes -= text.capacity();
  return text;
}

TStrLink* TLogThread::TakeHead() {
  std::lock_guard lock(FMutex);
  TStrLink* node = FHead;
  if (node != nullptr) {
    FHead = node->Next;
    if (FHead == nullptr) FTail = nullptr;
    FWriting = node->Text.size();
  }
  return node;
}

/// The failed text is already gone, `lost` bytes of it unwritten (nullopt:
/// all of it); the rest are released now rather than held until
/// destruction, so a long acquisition after a failure does not pile them up.
/// A write that failed because the writer was abandoned is no error of the
/// file: nothing to report.
void TLogThread::EndOnError(const Exception& error, std::optional<std::uint64_t> lost) {
  TStrLink* unwritten;
  bool abandoned;
  {
    std::lock_guard lock(FMutex);
    abandoned = FAbandoned;
    LetGo(lost.value_or(FWriting.value_or(0)));
    FEnded = true;
    FQueuedBytes = 0;
    unwritten = FHead;
    FHead = FTail = nullptr;
  }
  ReleaseNodes(unwritten);
  if (abandoned) return;
  if (FFailed) FFailed({error.Message(), error.ClassName(), error.Cause(), error.CauseError(), error.CauseFile()});
}

bool TLogThread::Abandon() {
  TStrLink* dropped;
  {
    std::lock_guard lock(FMutex);
    // A writer that has written everything loses nothing: it stays whole.
    if (FEnded || FClosed || (FQueuedBytes == 0 && !FWriting)) return false;
    FEnded = FAbandoned = true;
    dropped = FHead;
    FHead = FTail = nullptr;
    const std::uint64_t writing = FWriting.value_or(0);
    LiveWriters().abandoned += FQueuedBytes - writing;
    FQueuedBytes = writing;
    if (FWriting) {
      ++LiveWriters().lettingGo;  // until LetGo() tells how much of it is lost
      FStream->CancelWrites();
    }
  }
  ReleaseNodes(dropped);
  return true;
}

void TLogThread::ReleaseNodes(TStrLink* list) {
  while (list != nullptr) {
    TStrLink* next = list->Next;
    delete list;
    list = next;
  }
}

std::uint64_t QueuedLogBytes() {
  std::lock_guard lock(LiveWriters().mutex);
  std::uint64_t bytes = 0;
  for (const TLogThread* writer : LiveWriters().writers) bytes += writer->QueuedBytes();
  return bytes;
}

int AbandonLogWriters() {
  std::lock_guard lock(LiveWriters().mutex);
  int abandoned = 0;
  for (TLogThread* writer : LiveWriters().writers) abandoned += writer->Abandon() ? 1 : 0;
  return abandoned;
}

std::optional<std::uint64_t> AbandonedLogBytes() {
  if (LiveWriters().lettingGo.load() > 0) return std::nullopt;
  return LiveWriters().abandoned.load();
}
