#include "logwriter/log_thread.h"

#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "platform/framework/exceptions.h"
#include "platform/framework/messagebox.h"

namespace {

constexpr std::size_t kKeptTexts = 64;
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
/// How long the writer lets texts gather once it has written all it had.
/// At high rates it then wakes once per batch instead of once per text:
/// each wake-up costs both threads a trip through the kernel.
constexpr auto kGatherPause = std::chrono::milliseconds(2);

}  // namespace

// The thread exists, suspended, before the file is opened; it runs only
// once the stream, the semaphore and the mutex exist. If any of them cannot
// be made, the members already made are destroyed and the base releases the
// thread without running it.
TLogThread::TLogThread(const std::string& fileName)
    : TThread(true), FStream(std::make_unique<TLogStream>(fileName, kLogFileOpenMode)) {
  FWritten.reserve(kKeptTexts);  // keeping a text never allocates
  Resume();
}

TLogThread::~TLogThread() {
  Finish();
  // Texts that a writer ended on an error (or added after Finish) will never write.
  ReleaseNodes(FHead);
}

void TLogThread::Finish() {
  if (FFinished) return;
  FFinished = true;
  FSemaphore.Release();  // the wake-up beyond the queued nodes
  Shutdown();
  FStream.reset();
}

bool TLogThread::EndedOnError() const {
  std::lock_guard lock(FMutex);
  return FEnded;
}

void TLogThread::Add(std::string text) {
  auto* node = new TStrLink{nullptr, std::move(text)};
  {
    std::lock_guard lock(FMutex);
    if (!FEnded) {
      FQueuedBytes.fetch_add(node->Text.size(), std::memory_order_relaxed);
      (FTail != nullptr ? FTail->Next : FHead) = node;
      FTail = node;
      node = nullptr;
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
    EndOnError(error.Message(), error.ClassName());
  } catch (const std::bad_alloc&) {
    EndOnError("Out of memory", "EOutOfMemory");
  }
}

/// Takes one node per pass through the semaphore until a pass finds the
/// queue empty, which happens only after destruction's wake-up.
void TLogThread::WriteQueued() {
  for (;;) {
    FSemaphore.Wait();
    std::unique_ptr<TStrLink> node(TakeHead());
    if (!node) return;
    FStream->WriteString(node->Text);
    FQueuedBytes.fetch_sub(node->Text.size(), std::memory_order_relaxed);
    FFileBytes.fetch_add(node->Text.size(), std::memory_order_relaxed);
    KeepWritten(std::move(node->Text));
    if (QueueEmpty()) std::this_thread::sleep_for(kGatherPause);
  }
}

bool TLogThread::QueueEmpty() const {
  std::lock_guard lock(FMutex);
  return FHead == nullptr;
}

// A text not kept is released after the lock, with the parameter.
void TLogThread::KeepWritten(std::string text) {
  std::lock_guard lock(FMutex);
  Keep(text);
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
  }
  return node;
}

/// The failed text is already gone; the rest are released now rather than
/// held until destruction, so a long acquisition after a failure does not
/// pile them up.
void TLogThread::EndOnError(const std::string& text, const char* caption) {
  TStrLink* unwritten;
  {
    std::lock_guard lock(FMutex);
    FEnded = true;
    FQueuedBytes.store(0, std::memory_order_relaxed);
    unwritten = FHead;
    FHead = FTail = nullptr;
  }
  ReleaseNodes(unwritten);
  MessageBoxA(nullptr, text, caption, MB_ICONEXCLAMATION);
}

void TLogThread::ReleaseNodes(TStrLink* list) {
  while (list != nullptr) {
    TStrLink* next = list->Next;
    delete list;
    list = next;
  }
}
