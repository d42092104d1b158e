#include "platform/framework/messagebox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/framework/main_thread.h"

namespace {

class MessageBox : public ::testing::Test {
 protected:
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SetMessageBoxDisplay(nullptr);
  }
};

TEST_F(MessageBox, WithoutAWindowWritesOneUtf8LineToStandardError) {
  ::testing::internal::CaptureStderr();
  const int answer = MessageBoxA(nullptr, "Range \xB1" "10V", "Caption\x85", MB_ICONEXCLAMATION);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption\xE2\x80\xA6: Range \xC2\xB1" "10V\n");
  EXPECT_EQ(answer, IDOK);
}

TEST_F(MessageBox, HookRunsOnTheCallingThreadAndGivesTheAnswer) {
  SetMessageBoxDisplay([](const std::string&, const std::string&, std::uint32_t) -> int {
    ADD_FAILURE() << "the hook takes precedence over the display";
    return IDOK;
  });
  std::thread::id hookThread;
  std::string seen;
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, std::uint32_t type) {
    hookThread = std::this_thread::get_id();
    seen = caption + "|" + text + "|" + std::to_string(type);
    return 7;
  });
  int answer = 0;
  std::thread worker([&] { answer = MessageBoxA(nullptr, "Stream write error", "EWriteError", MB_ICONEXCLAMATION); });
  const std::thread::id workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(hookThread, workerId);
  EXPECT_EQ(seen, "EWriteError|Stream write error|48");
  EXPECT_EQ(answer, 7);
}

TEST_F(MessageBox, DisplayRunsOnTheMainThreadWhileTheWorkerWaits) {
  std::thread::id displayThread;
  SetMessageBoxDisplay([&](const std::string&, const std::string&, std::uint32_t) {
    displayThread = std::this_thread::get_id();
    return IDOK;
  });
  std::atomic<bool> answered{false};
  std::thread worker([&] {
    MessageBoxA(nullptr, "text", "caption", MB_OK);
    answered = true;
  });
  while (!answered) ServiceMainThreadCalls();
  worker.join();
  EXPECT_EQ(displayThread, std::this_thread::get_id());
}

}  // namespace
