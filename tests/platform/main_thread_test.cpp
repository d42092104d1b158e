/*
 * Checks that calls handed to the main thread run there and that their sender waits for them. The
 * thread running the tests plays the main thread, so it has to poll ServiceMainThreadCalls()
 * itself while a second thread sends. An exception thrown by a sent call travels back to the
 * sender.
 */
#include "platform/framework/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

TEST(MainThread, the_thread_running_main_is_the_main_thread) {
  EXPECT_TRUE(IsMainThread());
  bool other = true;
  std::thread([&] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);
}

TEST(MainThread, call_sent_from_the_main_thread_runs_at_once) {
  bool ran = false;
  SendToMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(ServiceMainThreadCalls());
}

TEST(MainThread, sender_blocks_until_the_main_thread_ran_the_call) {
  std::thread::id ranOn;
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    SendToMainThread([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  // The sender cannot return before its call has run here.
  while (!ServiceMainThreadCalls()) std::this_thread::yield();
  // Joining before the loop has serviced the call would deadlock, as the sender waits for this
  // thread.
  sender.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThread, exception_of_a_sent_call_reaches_the_sender) {
  bool caught = false;
  std::thread sender([&] {
    try {
      SendToMainThread([] { throw std::runtime_error("from main"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  while (!ServiceMainThreadCalls()) std::this_thread::yield();
  sender.join();
  EXPECT_TRUE(caught);
}

}  // namespace
