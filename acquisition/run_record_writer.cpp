/*
 * Keeps one run's record in memory and writes its JSON text from a worker thread. The main thread
 * changes the record and queues its text in a one-place slot, which Run() empties into a file.
 * Names of newly opened files and the text of a failed write come back under the lock, and a flag
 * tells the main thread to call Serve(). End() and the destructor both wait until the queued text
 * has been dealt with.
 */
#include "acquisition/run_record_writer.h"

#include <utility>

#include "files/plain_file_error.h"
#include "files/whole_file.h"
#include "platform/os/text.h"

TRunRecordWriter::~TRunRecordWriter() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard lock(FLock);
    FQuit = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TRunRecordWriter::Begin(TRunRecord record) {
  FRecord = std::move(record);
  FPath = Cp1252ToUtf8(RunRecordName(FRecord.Files.at(0).Name));
  FRunning = true;
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });  // only once a run is recorded
  {
    std::lock_guard lock(FLock);
    FOpened.clear();
    FFailure.reset();
  }
  Write();
}

void TRunRecordWriter::FileOpened(const std::string& name) {
  {
    std::lock_guard lock(FLock);
    FOpened.push_back(name);
  }
  FDue.store(true, std::memory_order_release);
}

std::optional<std::string> TRunRecordWriter::Serve() {
  // Cleared before anything is taken: a file or failure that arrives during this call sets the
  // flag again and is met by the next Serve().
  FDue.store(false, std::memory_order_relaxed);
  std::optional<std::string> failure = TakeFailure();
  const std::size_t files = FRecord.Files.size();
  TakeOpenedFiles();
  if (FRunning && FRecord.Files.size() != files) Write();
  return failure;
}

std::optional<std::string> TRunRecordWriter::End(TRunEnd end, std::optional<std::uint32_t> firstTimestamp,
                                                 const std::vector<std::uint64_t>& fileRecords) {
  TakeOpenedFiles();
  FRecord.FirstTimestamp = firstTimestamp;
  for (std::size_t i = 0; i < FRecord.Files.size() && i < fileRecords.size(); ++i)
    FRecord.Files[i].Records = fileRecords[i];
  FRecord.End = std::move(end);
  Write();
  FRunning = false;
  std::unique_lock lock(FLock);
  // Both flags are needed: FPending empties as soon as the thread takes the text, while FWriting
  // stays set until Save() returns.
  FChanged.wait(lock, [this] { return !FPending && !FWriting; });
  lock.unlock();
  return TakeFailure();
}

std::vector<std::string> TRunRecordWriter::FileNames() {
  TakeOpenedFiles();
  std::vector<std::string> names;
  for (const TRunLogFile& file : FRecord.Files) names.push_back(file.Name);
  return names;
}

void TRunRecordWriter::TakeOpenedFiles() {
  std::vector<std::string> opened;
  {
    std::lock_guard lock(FLock);
    opened.swap(FOpened);
  }
  for (std::string& name : opened) FRecord.Files.push_back({std::move(name), std::nullopt});
}

void TRunRecordWriter::Write() {
  std::string text = RunRecordJson(FRecord);
  {
    std::lock_guard lock(FLock);
    FPending.emplace(FPath, std::move(text));
  }
  FChanged.notify_all();
}

std::optional<std::string> TRunRecordWriter::TakeFailure() {
  std::lock_guard lock(FLock);
  return std::exchange(FFailure, std::nullopt);
}

/// The record's thread: writes each pending text, the latest only.
void TRunRecordWriter::Run() {
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FPending; });
    // Quitting waits for the slot to be empty, so a text queued just before destruction is still
    // written.
    if (!FPending) return;
    auto [path, text] = std::move(*FPending);
    FPending.reset();
    FWriting = true;
    // Save() locks FLock itself to store a failure, so holding it here would deadlock.
    lock.unlock();
    Save(path, text);
    lock.lock();
    FWriting = false;
    FChanged.notify_all();
  }
}

/// Takes FLock for the failure only.
void TRunRecordWriter::Save(const std::string& path, const std::string& text) {
  std::string line;
  try {
    SaveWholeFile(path, text, path);
    return;
  } catch (const EPlainFileError& error) {
    line = "Cannot write run record " + Utf8ToCp1252(path) + ": " + Utf8ToCp1252(error.Words());
  }
  {
    std::lock_guard lock(FLock);
    FFailure = std::move(line);
  }
  FDue.store(true, std::memory_order_release);
}
