#include "logwriter/log_thread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"
#include "platform/os/syscalls.h"
#include "tests/support/temp_folder.h"
#include "ui/log_failure_box.h"

namespace {

namespace fs = std::filesystem;

/// Where this process's file descriptors point.
std::vector<fs::path> OpenFiles() {
  std::vector<fs::path> targets;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    targets.push_back(fs::read_symlink(entry.path(), error));
  }
  return targets;
}

std::size_t ThreadCount() { return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()); }

/// Every message box of the test, as "caption|text|type".
class TBoxRecorder {
 public:
  void Record(const std::string& text, const std::string& caption, std::uint32_t type) {
    std::lock_guard lock(FMutex);
    FBoxes.push_back(caption + "|" + text + "|" + std::to_string(type));
  }
  std::vector<std::string> Boxes() {
    std::lock_guard lock(FMutex);
    return FBoxes;
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FBoxes;
};

const std::string kWriteErrorBox = "EWriteError|Stream write error|48";

class LogThread : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SysCalls() = RealSysCalls();
  }

  std::string PathOf(const std::string& name) const { return FTemp.PathOf(name); }

  static void WaitUntilFinished(const TLogThread& writer) {
    while (!writer.Finished()) std::this_thread::yield();
  }

  TTempFolder FTemp{"tarnwick-writer"};
  const fs::path& FFolder = FTemp.Path();
  TBoxRecorder FRecorder;
};

TEST_F(LogThread, texts_stand_in_the_file_in_the_order_added_with_nothing_between) {
  const std::string name = PathOf("abc.csv");
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  std::string a = "t,v0,v1\r\n";
  writer->Add(a);
  a = "changed";  // the queued text is the writer's own copy
  writer->Add(
      std::string("1,\xB1"
                  "0.5\0,",
                  8));
  writer->Add("");
  writer->Add("2,-1,1\r\n");
  writer.reset();
  EXPECT_EQ(ContentOf(name), std::string("t,v0,v1\r\n1,\xB1"
                                         "0.5\0,2,-1,1\r\n",
                                         25));
}

TEST_F(LogThread, destruction_after_many_adds_returns_with_every_byte_written_and_the_file_closed) {
  const std::string name = PathOf("many.csv");
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    std::string text = std::to_string(i) + ",0.25,-0.5\r\n";
    expected += text;
    writer->Add(std::move(text));
  }
  writer.reset();
  EXPECT_EQ(ContentOf(name), expected);
  for (const fs::path& open : OpenFiles()) EXPECT_NE(open, fs::path(name));
}

TEST_F(LogThread, create_then_destroy_leaves_an_empty_file) {
  const std::string name = PathOf("empty.csv");
  std::ofstream(name) << "an earlier log";
  { TLogThread writer(name); }
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(fs::file_size(name), 0u);
}

TEST_F(LogThread, create_in_a_missing_folder_raises_and_leaves_no_thread_or_file_open) {
  const std::string name = PathOf("missing/log.csv");
  std::thread([] {}).join();  // sanitizer runtimes start their helper thread with the first thread
  const std::size_t files = OpenFiles().size();
  const std::size_t threads = ThreadCount();
  try {
    TLogThread writer(name);
    FAIL() << "the writer must not exist";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file " + name);
  }
  EXPECT_EQ(OpenFiles().size(), files);
  EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(LogThread, a_second_writer_on_the_same_file_is_refused_and_the_first_keeps_its_texts) {
  const std::string name = PathOf("shared.csv");
  auto first = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  first->Add("A\r\n");
  while (ContentOf(name) != "A\r\n") std::this_thread::yield();
  try {
    TLogThread second(name);
    FAIL() << "the second writer must not exist";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file " + name);
  }
  EXPECT_EQ(ContentOf(name), "A\r\n");  // refused before anything was emptied
  // Readers are not writers: they may still open it.
  EXPECT_NO_THROW(TLogStream(name, 0x0040));
  first->Add("B\r\n");
  first.reset();
  EXPECT_EQ(ContentOf(name), "A\r\nB\r\n");
  // Once the first writer has closed the file, another may have it.
  EXPECT_NO_THROW(TLogThread{name});
  EXPECT_EQ(ContentOf(name), "");
}

// Counts write(2) calls, which all reach the real device.
std::atomic<int> writeCalls{0};
ssize_t CountedWrite(int fd, const void* buffer, size_t count) {
  ++writeCalls;
  return RealSysCalls().write(fd, buffer, count);
}

TEST_F(LogThread, write_failure_shows_one_box_then_drops_everything_and_ends) {
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    return IDOK;
  });
  writeCalls = 0;
  SysCalls().write = CountedWrite;
  auto writer = std::make_unique<TLogThread>("/dev/full", TLogSplit{}, LogFailureBox());
  writer->Add("first\r\n");
  WaitUntilFinished(*writer);
  writer->Add("second\r\n");  // returns although nothing will be written
  writer->Add("third\r\n");
  writer->Finish();  // the thread has ended: nothing to wait for
  EXPECT_TRUE(writer->EndedOnError());
  writer.reset();
  EXPECT_EQ(FRecorder.Boxes(), std::vector<std::string>{kWriteErrorBox});
  EXPECT_EQ(writeCalls, 1);
}

TEST_F(LogThread, its_owner_is_told_the_failure_with_the_systems_error_number_and_the_file) {
  std::vector<TLogFailure> told;
  auto writer = std::make_unique<TLogThread>("/dev/full", TLogSplit{},
                                             [&told](const TLogFailure& failure) { told.push_back(failure); });
  writer->Add("first\r\n");
  writer->Finish();
  writer.reset();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].Message, "Stream write error");
  EXPECT_EQ(told[0].ClassName, "EWriteError");
  EXPECT_EQ(told[0].Error, static_cast<std::uint32_t>(ENOSPC));
  EXPECT_EQ(told[0].FileName, "/dev/full");
  EXPECT_EQ(told[0].Cause, "No space left on device: /dev/full");
}

// sync_file_range(2) calls on the writer's file: "start" or "wait", with
// their range.
struct TSyncCall {
  std::string call;
  off_t offset;
  off_t length;
  bool operator==(const TSyncCall&) const = default;
};
std::mutex syncMutex;
std::vector<TSyncCall> syncCalls;  // guarded by syncMutex
std::atomic<int> failSyncWaitWith{0};

int RecordedSyncRange(int fd, off_t offset, off_t count, unsigned int flags) {
  const bool waits = (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0;
  {
    std::lock_guard lock(syncMutex);
    syncCalls.push_back({waits ? "wait" : "start", offset, count});
  }
  if (waits && failSyncWaitWith != 0) {
    errno = failSyncWaitWith;
    return -1;
  }
  return RealSysCalls().syncFileRange(fd, offset, count, flags);
}

std::vector<TSyncCall> SyncCalls() {
  std::lock_guard lock(syncMutex);
  return syncCalls;
}

/// Waits, as long as it takes, until `call` has been made.
void WaitForSyncCall(const TSyncCall& call) {
  for (;;) {
    const std::vector<TSyncCall> calls = SyncCalls();
    if (std::find(calls.begin(), calls.end(), call) != calls.end()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class LogThreadFlush : public LogThread {
 protected:
  void SetUp() override {
    {
      std::lock_guard lock(syncMutex);
      syncCalls.clear();
    }
    failSyncWaitWith = 0;
    SysCalls().syncFileRange = RecordedSyncRange;
  }
};

// Far below a window's worth, texts still reach the disk, each waited for
// one step after its writing started, with no further text to wake the
// writer; once all is on the disk, the writer makes no more calls.
TEST_F(LogThreadFlush, texts_at_a_low_rate_are_handed_to_the_disk_and_waited_for_without_more_texts) {
  const std::string name = PathOf("slow.csv");
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  writer->Add("header\r\n");
  WaitForSyncCall({"wait", 0, 8});
  writer->Add("1,2,3\r\n");
  WaitForSyncCall({"wait", 8, 7});
  const std::vector<TSyncCall> settled = SyncCalls();
  EXPECT_EQ(settled, (std::vector<TSyncCall>{{"start", 0, 8}, {"wait", 0, 8}, {"start", 8, 7}, {"wait", 8, 7}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // more than two steps' time
  EXPECT_EQ(SyncCalls(), settled);
  writer.reset();
  EXPECT_EQ(ContentOf(name), "header\r\n1,2,3\r\n");
}

// A disk error found by a step that no text woke ends the writer with its box.
TEST_F(LogThreadFlush, a_disk_error_found_by_a_timed_step_ends_the_writer_with_its_box) {
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    return IDOK;
  });
  failSyncWaitWith = EIO;
  auto writer = std::make_unique<TLogThread>(PathOf("eio.csv"), TLogSplit{}, LogFailureBox());
  writer->Add("header\r\n");
  WaitUntilFinished(*writer);
  writer->Add("never\r\n");
  writer->Finish();
  EXPECT_TRUE(writer->EndedOnError());
  EXPECT_EQ(FRecorder.Boxes(), std::vector<std::string>{kWriteErrorBox});
}

// write(2) of the writer's second text: 5 bytes, then a full disk. It
// waits until the third text is queued behind it.
std::atomic<int> textWrites{0};
std::atomic<bool> thirdQueued{false};
std::vector<off_t> cuts;  // ftruncate(2) lengths, in order
ssize_t FillingUpOnTheSecondText(int fd, const void* buffer, size_t count) {
  const int call = ++textWrites;
  if (call == 2) {
    while (!thirdQueued) std::this_thread::yield();
    return RealSysCalls().write(fd, buffer, std::min<size_t>(count, 5));
  }
  if (call == 3) {
    errno = ENOSPC;
    return -1;
  }
  return RealSysCalls().write(fd, buffer, count);
}
int RecordedTruncate(int fd, off_t length) {
  cuts.push_back(length);
  return RealSysCalls().ftruncate(fd, length);
}

// A full disk: the file holds only whole texts, and nothing after the
// failed one is ever written.
TEST_F(LogThread, a_failed_write_is_cut_back_and_texts_queued_behind_it_are_never_written) {
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    return IDOK;
  });
  const std::string name = PathOf("full.csv");
  auto writer =
      std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());  // empties the file: before the scripted calls
  textWrites = 0;
  thirdQueued = false;
  cuts.clear();
  SysCalls().write = FillingUpOnTheSecondText;
  SysCalls().ftruncate = RecordedTruncate;
  writer->Add("A,1\r\n");
  writer->Add("B,22222\r\n");
  writer->Add("C,3\r\n");
  thirdQueued = true;
  writer->Finish();
  EXPECT_TRUE(writer->EndedOnError());
  writer.reset();
  EXPECT_EQ(ContentOf(name), "A,1\r\n");
  EXPECT_EQ(cuts, std::vector<off_t>{5});
  EXPECT_EQ(textWrites, 3);  // A, then B twice; never C
  EXPECT_EQ(FRecorder.Boxes(), std::vector<std::string>{kWriteErrorBox});
}

// Holds every write(2) until released.
std::atomic<bool> writesReleased{true};
std::atomic<int> writesHeld{0};
ssize_t HeldWrite(int fd, const void* buffer, size_t count) {
  ++writesHeld;
  while (!writesReleased) std::this_thread::yield();
  return RealSysCalls().write(fd, buffer, count);
}

TEST_F(LogThread, queued_and_file_bytes_follow_the_texts_through_the_writer) {
  const std::string name = PathOf("figures.csv");
  writesReleased = false;
  writesHeld = 0;
  SysCalls().write = HeldWrite;
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  writer->Add("header\r\n");
  while (writesHeld == 0) std::this_thread::yield();  // the writer waits in its first write
  writer->Add(std::string(100, 'a'));
  writer->Add(std::string(1000, 'b'));
  EXPECT_EQ(writer->QueuedBytes(), 1108u) << "a text counts as queued until it is written";
  EXPECT_EQ(writer->BytesWritten(), 0u);
  writesReleased = true;
  writer->Finish();
  EXPECT_EQ(writer->QueuedBytes(), 0u);
  EXPECT_EQ(writer->BytesWritten(), 1108u);
  EXPECT_EQ(fs::file_size(name), 1108u);
}

TEST_F(LogThread, a_writer_ended_on_an_error_has_nothing_queued) {
  SetMessageBoxHook([](const std::string&, const std::string&, std::uint32_t) { return IDOK; });
  auto writer = std::make_unique<TLogThread>("/dev/full", TLogSplit{}, LogFailureBox());
  writer->Add("first\r\n");
  WaitUntilFinished(*writer);
  writer->Add("second\r\n");
  EXPECT_EQ(writer->QueuedBytes(), 0u);
  EXPECT_EQ(writer->BytesWritten(), 0u);
}

TEST_F(LogThread, finish_writes_everything_and_closes_the_file_but_keeps_the_writer) {
  const std::string name = PathOf("finish.csv");
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  writer->Add("A");
  writer->Add("B");
  writer->Finish();
  EXPECT_EQ(ContentOf(name), "AB");
  for (const fs::path& open : OpenFiles()) EXPECT_NE(open, fs::path(name));
  EXPECT_FALSE(writer->EndedOnError());
  writer->Add("C");  // too late: never written, released with the writer
  writer->Finish();
  writer.reset();
  EXPECT_EQ(ContentOf(name), "AB");
}

TEST_F(LogThread, written_texts_hand_their_storage_back_for_reuse_latest_first) {
  const std::string name = PathOf("reuse.csv");
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  EXPECT_EQ(writer->TakeWrittenText().capacity(), std::string().capacity());  // nothing written yet
  std::string first(100000, 'a');
  const char* storage = first.data();
  writer->Add(std::move(first));
  writer->Add(std::string(50000, 'b'));
  writer->Add(std::string(60000, 'c'));
  writer->Finish();
  EXPECT_GE(writer->TakeWrittenText().capacity(), 60000u);
  EXPECT_GE(writer->TakeWrittenText().capacity(), 50000u);
  const std::string oldest = writer->TakeWrittenText();
  EXPECT_EQ(oldest.data(), storage);
  EXPECT_EQ(writer->TakeWrittenText().capacity(), std::string().capacity());
  EXPECT_EQ(ContentOf(name), std::string(100000, 'a') + std::string(50000, 'b') + std::string(60000, 'c'));
}

// A burst keeps some storage for the next one, but never all of it.
TEST_F(LogThread, kept_storage_is_capped_by_count_and_by_size) {
  struct TCase {
    std::size_t texts;
    std::size_t bytes;
    std::size_t kept;
  };
  for (const TCase c : {TCase{70, 1000, 64}, TCase{5, std::size_t{8} << 20, 4}}) {
    const std::string name = PathOf("cap.csv");
    auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
    for (std::size_t i = 0; i < c.texts; ++i) {
      std::string text(c.bytes, 'x');
      text.shrink_to_fit();
      writer->Add(std::move(text));
    }
    writer->Finish();
    std::size_t kept = 0;
    while (writer->TakeWrittenText().capacity() >= c.bytes) ++kept;
    EXPECT_EQ(kept, c.kept) << c.texts << " texts of " << c.bytes;
    EXPECT_EQ(fs::file_size(name), c.texts * c.bytes);
  }
}

TEST_F(LogThread, reserved_storage_is_handed_out_within_the_same_limits) {
  auto writer = std::make_unique<TLogThread>(PathOf("reserve.csv"), TLogSplit{}, LogFailureBox());
  writer->ReserveStorage(3, 5000);
  for (int i = 0; i < 3; ++i) EXPECT_GE(writer->TakeWrittenText().capacity(), 5000u);
  EXPECT_EQ(writer->TakeWrittenText().capacity(), std::string().capacity());
  writer->ReserveStorage(100, 1000);
  std::size_t handedOut = 0;
  while (writer->TakeWrittenText().capacity() >= 1000) ++handedOut;
  EXPECT_EQ(handedOut, 64u);
}

TEST_F(LogThread, destruction_while_the_box_is_shown_returns_only_after_it_is_dismissed) {
  std::promise<void> shown;
  std::promise<void> dismiss;
  std::shared_future<void> dismissed = dismiss.get_future().share();
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    shown.set_value();
    dismissed.wait();
    return IDOK;
  });
  auto writer = std::make_unique<TLogThread>("/dev/full", TLogSplit{}, LogFailureBox());
  writer->Add("lost\r\n");
  shown.get_future().wait();
  std::atomic<bool> dismissing{false};
  std::thread user([&] {
    // The main thread services sent calls only while destruction waits, so
    // once this call has run, destruction is under way; now dismiss.
    SendToMainThread([] {});
    dismissing = true;
    dismiss.set_value();
  });
  writer.reset();
  EXPECT_TRUE(dismissing);
  user.join();
  EXPECT_EQ(FRecorder.Boxes(), std::vector<std::string>{kWriteErrorBox});
}

/// Reads a FIFO, opened before the writer: `chunk` bytes with `pause` between
/// reads, until `limit` bytes have come (then it goes) or the writer closes.
std::string ReadFifo(int fd, std::size_t limit, std::size_t chunk, std::chrono::milliseconds pause) {
  std::string received;
  std::vector<char> buffer(chunk);
  while (received.size() < limit) {
    const ssize_t count = read(fd, buffer.data(), std::min(chunk, limit - received.size()));
    if (count <= 0) break;
    received.append(buffer.data(), static_cast<std::size_t>(count));
    std::this_thread::sleep_for(pause);
  }
  close(fd);
  return received;
}

// The log's own open mode on a pipe: the writer is not its own reader.
TEST_F(LogThread, on_a_pipe_a_slow_reader_gets_every_byte_and_one_that_quits_ends_the_writer) {
  signal(SIGPIPE, SIG_IGN);
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    return IDOK;
  });
  struct TCase {
    std::size_t limit;  // the reader goes after this many bytes
    bool complete;
  };
  for (const TCase c : {TCase{SIZE_MAX, true}, TCase{1000, false}}) {
    const std::string name = PathOf("pipe");
    fs::remove(name);
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
    fcntl(fd, F_SETFL, 0);  // the writer is there: now reads wait for it
    std::future<std::string> received =
        std::async(std::launch::async, [&, fd] { return ReadFifo(fd, c.limit, 16384, std::chrono::milliseconds(1)); });
    std::string expected;
    for (int i = 0; i < 200; ++i) {
      std::string text = std::to_string(i) + std::string(10000, ',') + "\r\n";
      expected += text;
      writer->Add(std::move(text));
    }
    writer->Finish();  // returns either way
    EXPECT_EQ(writer->EndedOnError(), !c.complete);
    writer.reset();
    const std::string got = received.get();
    EXPECT_EQ(got, expected.substr(0, std::min(c.limit, expected.size())));
  }
  EXPECT_EQ(FRecorder.Boxes(), std::vector<std::string>{kWriteErrorBox});
}

/// Texts of whole lines: "<text>,<line>,...\r\n", `lines` each.
std::vector<std::string> LineTexts(int count, int lines) {
  std::vector<std::string> texts;
  for (int t = 0; t < count; ++t) {
    std::string text;
    for (int l = 0; l < lines; ++l) text += std::to_string(t) + "," + std::to_string(l) + ",0.125,-0.5\r\n";
    texts.push_back(std::move(text));
  }
  return texts;
}

std::uint64_t AbandonedSoFar() {
  std::optional<std::uint64_t> bytes;
  while (!(bytes = AbandonedLogBytes())) std::this_thread::yield();
  return *bytes;
}

// write(2) of the first text waits until released.
std::atomic<bool> firstWriteHeld{false};
std::atomic<bool> releaseFirstWrite{false};
ssize_t HeldFirstWrite(int fd, const void* buffer, size_t count) {
  if (!firstWriteHeld.exchange(true)) {
    while (!releaseFirstWrite) std::this_thread::yield();
  }
  return RealSysCalls().write(fd, buffer, count);
}

TEST_F(LogThread, abandoning_finishes_the_text_being_written_to_a_file_and_drops_the_rest) {
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    return IDOK;
  });
  const std::string name = PathOf("abandoned.csv");
  auto writer = std::make_unique<TLogThread>(name, TLogSplit{}, LogFailureBox());
  firstWriteHeld = releaseFirstWrite = false;
  SysCalls().write = HeldFirstWrite;
  const std::vector<std::string> texts = LineTexts(5, 10);
  std::uint64_t total = 0;
  for (const std::string& text : texts) {
    writer->Add(text);
    total += text.size();
  }
  while (!firstWriteHeld) std::this_thread::yield();
  EXPECT_EQ(writer->QueuedBytes(), total);
  EXPECT_EQ(QueuedLogBytes(), total);
  const std::uint64_t before = AbandonedSoFar();
  std::thread([&] { AbandonLogWriters(); }).join();  // from another thread, as a signal watcher does
  EXPECT_EQ(AbandonedLogBytes(), std::nullopt);      // the first text is still being written
  writer->Add("later\r\n");                          // dropped
  releaseFirstWrite = true;
  writer->Finish();
  EXPECT_TRUE(writer->EndedOnError());
  EXPECT_EQ(writer->QueuedBytes(), 0u);
  writer.reset();
  EXPECT_EQ(ContentOf(name), texts[0]);
  EXPECT_EQ(AbandonedSoFar() - before, total - texts[0].size() + std::string("later\r\n").size());
  EXPECT_TRUE(FRecorder.Boxes().empty());
}

TEST_F(LogThread, abandoning_ends_a_write_stuck_on_a_pipe_at_a_line_end) {
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    FRecorder.Record(text, caption, type);
    return IDOK;
  });
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);  // a reader that stops reading
  auto writer = std::make_unique<TLogThread>("/proc/self/fd/" + std::to_string(ends[1]), TLogSplit{}, LogFailureBox());
  const std::vector<std::string> texts = LineTexts(3, 60000);  // each more than the writer's 1 MiB pipe holds
  std::string expected;
  for (const std::string& text : texts) {
    writer->Add(text);
    expected += text;
  }
  // Stuck: the pipe is full, and the writer waits for room.
  // (The writer enlarges the pipe when it opens it.)
  int buffered = 0;
  while (ioctl(ends[0], FIONREAD, &buffered) == 0 && buffered + PIPE_BUF <= fcntl(ends[0], F_GETPIPE_SZ)) {
    std::this_thread::yield();
  }
  const int pipeSize = fcntl(ends[0], F_GETPIPE_SZ);
  const std::uint64_t before = AbandonedSoFar();
  writer->Abandon();
  writer->Finish();  // returns: the wait for room was ended
  EXPECT_TRUE(writer->EndedOnError());
  writer.reset();
  close(ends[1]);
  std::string received(static_cast<std::size_t>(pipeSize), '\0');
  received.resize(static_cast<std::size_t>(std::max<ssize_t>(0, read(ends[0], received.data(), received.size()))));
  close(ends[0]);
  ASSERT_GT(received.size(), 0u);
  EXPECT_TRUE(received.ends_with("\r\n"));
  EXPECT_EQ(received, expected.substr(0, received.size()));
  EXPECT_EQ(AbandonedSoFar() - before, expected.size() - received.size());
  EXPECT_TRUE(FRecorder.Boxes().empty());
}

TEST_F(LogThread, writer_without_a_hook_shows_its_box_on_standard_error) {
  auto writer = std::make_unique<TLogThread>("/dev/full", TLogSplit{}, LogFailureBox());
  ::testing::internal::CaptureStderr();
  writer->Add("x");
  WaitUntilFinished(*writer);
  writer.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "EWriteError: Stream write error\n");
}

}  // namespace
