#include "logwriter/log_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"
#include "platform/os/syscalls.h"
#include "tests/support/temp_folder.h"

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

std::size_t ThreadCount() {
  return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
}

/// Every message box of the test, as "caption|text|type".
class TBoxRecorder {
 public:
  void Record(const std::string& text, const std::string& caption, std::uint32_t type) {
    std::lock_guard lock(mutex_);
    boxes_.push_back(caption + "|" + text + "|" + std::to_string(type));
  }
  std::vector<std::string> Boxes() {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> boxes_;
};

const std::string kWriteErrorBox = "EWriteError|Stream write error|48";

class LogThread : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SysCalls() = RealSysCalls();
  }

  std::string PathOf(const std::string& name) const { return temp_.PathOf(name); }

  static void WaitUntilFinished(const TLogThread& writer) {
    while (!writer.Finished()) std::this_thread::yield();
  }

  TTempFolder temp_{"tarnwick-writer"};
  const fs::path& folder_ = temp_.Path();
  TBoxRecorder recorder_;
};

TEST_F(LogThread, TextsStandInTheFileInTheOrderAddedWithNothingBetween) {
  const std::string name = PathOf("abc.csv");
  auto writer = std::make_unique<TLogThread>(name);
  std::string a = "t,v0,v1\r\n";
  writer->Add(a);
  a = "changed";  // the queued text is the writer's own copy
  writer->Add(std::string("1,\xB1" "0.5\0,", 8));
  writer->Add("");
  writer->Add("2,-1,1\r\n");
  writer.reset();
  EXPECT_EQ(ContentOf(name), std::string("t,v0,v1\r\n1,\xB1" "0.5\0,2,-1,1\r\n", 25));
}

TEST_F(LogThread, DestructionAfterManyAddsReturnsWithEveryByteWrittenAndTheFileClosed) {
  const std::string name = PathOf("many.csv");
  auto writer = std::make_unique<TLogThread>(name);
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

TEST_F(LogThread, CreateThenDestroyLeavesAnEmptyFile) {
  const std::string name = PathOf("empty.csv");
  std::ofstream(name) << "an earlier log";
  {
    TLogThread writer(name);
  }
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(fs::file_size(name), 0u);
}

TEST_F(LogThread, CreateInAMissingFolderRaisesAndLeavesNoThreadOrFileOpen) {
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

// Counts write(2) calls, which all reach the real device.
std::atomic<int> writeCalls{0};
ssize_t CountedWrite(int fd, const void* buffer, size_t count) {
  ++writeCalls;
  return RealSysCalls().write(fd, buffer, count);
}

TEST_F(LogThread, WriteFailureShowsOneBoxThenDropsEverythingAndEnds) {
  SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
    recorder_.Record(text, caption, type);
    return IDOK;
  });
  writeCalls = 0;
  SysCalls().write = CountedWrite;
  auto writer = std::make_unique<TLogThread>("/dev/full");
  writer->Add("first\r\n");
  WaitUntilFinished(*writer);
  writer->Add("second\r\n");  // returns although nothing will be written
  writer->Add("third\r\n");
  writer->Finish();  // the thread has ended: nothing to wait for
  EXPECT_TRUE(writer->EndedOnError());
  writer.reset();
  EXPECT_EQ(recorder_.Boxes(), std::vector<std::string>{kWriteErrorBox});
  EXPECT_EQ(writeCalls, 1);
}

// Holds every write(2) until released.
std::atomic<bool> writesReleased{true};
std::atomic<int> writesHeld{0};
ssize_t HeldWrite(int fd, const void* buffer, size_t count) {
  ++writesHeld;
  while (!writesReleased) std::this_thread::yield();
  return RealSysCalls().write(fd, buffer, count);
}

TEST_F(LogThread, QueuedAndFileBytesFollowTheTextsThroughTheWriter) {
  const std::string name = PathOf("figures.csv");
  writesReleased = false;
  writesHeld = 0;
  SysCalls().write = HeldWrite;
  auto writer = std::make_unique<TLogThread>(name);
  writer->Add("header\r\n");
  while (writesHeld == 0) std::this_thread::yield();  // the writer waits in its first write
  writer->Add(std::string(100, 'a'));
  writer->Add(std::string(1000, 'b'));
  EXPECT_EQ(writer->QueuedBytes(), 1108u) << "a text counts as queued until it is written";
  EXPECT_EQ(writer->FileBytes(), 0u);
  writesReleased = true;
  writer->Finish();
  EXPECT_EQ(writer->QueuedBytes(), 0u);
  EXPECT_EQ(writer->FileBytes(), 1108u);
  EXPECT_EQ(fs::file_size(name), 1108u);
}

TEST_F(LogThread, AWriterEndedOnAnErrorHasNothingQueued) {
  SetMessageBoxHook([](const std::string&, const std::string&, std::uint32_t) { return IDOK; });
  auto writer = std::make_unique<TLogThread>("/dev/full");
  writer->Add("first\r\n");
  WaitUntilFinished(*writer);
  writer->Add("second\r\n");
  EXPECT_EQ(writer->QueuedBytes(), 0u);
  EXPECT_EQ(writer->FileBytes(), 0u);
}

TEST_F(LogThread, FinishWritesEverythingAndClosesTheFileButKeepsTheWriter) {
  const std::string name = PathOf("finish.csv");
  auto writer = std::make_unique<TLogThread>(name);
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

TEST_F(LogThread, WrittenTextsHandTheirStorageBackForReuseLatestFirst) {
  const std::string name = PathOf("reuse.csv");
  auto writer = std::make_unique<TLogThread>(name);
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
TEST_F(LogThread, KeptStorageIsCappedByCountAndBySize) {
  struct TCase {
    std::size_t texts;
    std::size_t bytes;
    std::size_t kept;
  };
  for (const TCase c : {TCase{70, 1000, 64}, TCase{5, std::size_t{8} << 20, 4}}) {
    const std::string name = PathOf("cap.csv");
    auto writer = std::make_unique<TLogThread>(name);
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

TEST_F(LogThread, ReservedStorageIsHandedOutWithinTheSameLimits) {
  auto writer = std::make_unique<TLogThread>(PathOf("reserve.csv"));
  writer->ReserveStorage(3, 5000);
  for (int i = 0; i < 3; ++i) EXPECT_GE(writer->TakeWrittenText().capacity(), 5000u);
  EXPECT_EQ(writer->TakeWrittenText().capacity(), std::string().capacity());
  writer->ReserveStorage(100, 1000);
  std::size_t handedOut = 0;
  while (writer->TakeWrittenText().capacity() >= 1000) ++handedOut;
  EXPECT_EQ(handedOut, 64u);
}

TEST_F(LogThread, DestructionWhileTheBoxIsShownReturnsOnlyAfterItIsDismissed) {
  std::promise<void> shown;
  std::promise<void> dismiss;
  std::shared_future<void> dismissed = dismiss.get_future().share();
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, std::uint32_t type) {
    recorder_.Record(text, caption, type);
    shown.set_value();
    dismissed.wait();
    return IDOK;
  });
  auto writer = std::make_unique<TLogThread>("/dev/full");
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
  EXPECT_EQ(recorder_.Boxes(), std::vector<std::string>{kWriteErrorBox});
}

TEST_F(LogThread, WriterWithoutAHookShowsItsBoxOnStandardError) {
  auto writer = std::make_unique<TLogThread>("/dev/full");
  ::testing::internal::CaptureStderr();
  writer->Add("x");
  WaitUntilFinished(*writer);
  writer.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "EWriteError: Stream write error\n");
}

}  // namespace
