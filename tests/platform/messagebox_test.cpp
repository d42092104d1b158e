/*
 * Checks where a MessageBoxA() call goes: to the hook if one is set, else to the display, else to
 * standard error. The display gets a modal request when the main thread calls. For a worker it
 * gets a modeless request on the main thread, and the worker blocks until the callback that came
 * with it is run. Hook and display outlast a single test unless they are reset.
 */
#include "platform/framework/messagebox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/main_thread.h"

namespace {

class MessageBox : public ::testing::Test {
 protected:
  // The installed functions refer to locals of the test body, which are already gone here, so
  // neither may stay installed.
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SetMessageBoxDisplay({});
  }
};

/// A display that records the boxes it is asked for and answers them only
/// when the test says so.
struct TRecordingDisplay {
  std::vector<std::string> modal;
  std::vector<std::function<void(int)>> open;  // modeless boxes not yet answered
  std::thread::id shownOn;
  std::function<bool()> waitForModeless = [] { return false; };

  MessageBoxDisplay Display() {
    // The functions capture this, so the struct must stay in place for as long as the display can
    // be called.
    return {[this](const std::string& text, const std::string&, std::uint32_t) {
              modal.push_back(text);
              return IDOK;
            },
            [this](const std::string&, const std::string&, std::uint32_t, std::function<void(int)> answered) {
              shownOn = std::this_thread::get_id();
              open.push_back(std::move(answered));
            },
            [this] { return waitForModeless(); }};
  }
};

TEST_F(MessageBox, without_a_window_writes_one_utf8_line_to_standard_error) {
  ::testing::internal::CaptureStderr();
  // The literals are split because a hex escape takes in every hex digit after it: the 1 and 0 of
  // "10V" would become part of \xB1.
  const int answer = MessageBoxA(nullptr,
                                 "Range \xB1"
                                 "10V",
                                 "Caption\x85", MB_ICONEXCLAMATION);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Caption\xE2\x80\xA6: Range \xC2\xB1"
            "10V\n");
  EXPECT_EQ(answer, IDOK);
}

TEST_F(MessageBox, hook_runs_on_the_calling_thread_and_gives_the_answer) {
  TRecordingDisplay display;
  SetMessageBoxDisplay(display.Display());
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
  // 48 is MB_ICONEXCLAMATION (0x30) in decimal.
  EXPECT_EQ(seen, "EWriteError|Stream write error|48");
  EXPECT_EQ(answer, 7);
  EXPECT_TRUE(display.modal.empty() && display.open.empty()) << "the hook takes precedence over the display";
}

TEST_F(MessageBox, a_workers_box_leaves_the_main_thread_free_while_the_worker_waits_for_the_answer) {
  TRecordingDisplay display;
  SetMessageBoxDisplay(display.Display());
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = MessageBoxA(nullptr, "text", "caption", MB_OK); });
  while (display.open.empty()) ServiceMainThreadCalls();
  // The main thread goes on with the box up; the worker still waits.
  for (int i = 0; i < 100; ++i) ServiceMainThreadCalls();
  EXPECT_EQ(answer, 0);
  // The display itself answers only IDOK, so a 4 can reach the worker only through this callback.
  display.open.front()(4);
  worker.join();
  EXPECT_EQ(answer, 4);
  EXPECT_EQ(display.shownOn, std::this_thread::get_id());
  EXPECT_TRUE(display.modal.empty());
}

TEST_F(MessageBox, the_main_threads_own_box_is_modal) {
  TRecordingDisplay display;
  SetMessageBoxDisplay(display.Display());
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_EQ(display.modal, std::vector<std::string>{"text"});
  EXPECT_TRUE(display.open.empty());
}

TEST_F(MessageBox, waiting_on_the_main_thread_for_a_worker_lets_its_box_be_answered) {
  TRecordingDisplay display;
  int waits = 0;
  display.waitForModeless = [&] {
    // The worker may not have sent its box yet; returning false keeps waits a count of answered
    // boxes.
    if (display.open.empty()) return false;
    ++waits;
    display.open.front()(IDOK);  // the user dismisses it
    // Emptying the list keeps a later call from answering the same box twice.
    display.open.clear();
    return true;
  };
  SetMessageBoxDisplay(display.Display());
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    MessageBoxA(nullptr, "text", "caption", MB_OK);
    finished = true;
    // The flag is set before the wake-up, so the main thread finds its condition true when it
    // looks again.
    WakeMainThread();
  });
  WaitOnMainThread([&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(waits, 1);
}

}  // namespace
