/*
 * Checks the life of a TThread from its suspended start through Resume() to its end by WaitFor()
 * or destruction. Each test supplies the body that Execute() runs, and so sees from inside whether
 * and on which thread it ran. Results are read after the thread has ended.
 */
#include "platform/framework/thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"

namespace {

/// Runs a given body as Execute().
class TBodyThread : public TThread {
 public:
  explicit TBodyThread(std::function<void(TBodyThread&)> body) : TThread(true), FBody(std::move(body)) {}
  // Shutdown() must run here, before the members go: FBody and ran are destroyed right after this
  // body, while Execute() might still be using them.
  ~TBodyThread() override { Shutdown(); }
  std::atomic<bool> ran{false};

 protected:
  void Execute() override {
    ran = true;
    FBody(*this);
  }

 private:
  std::function<void(TBodyThread&)> FBody;
};

TEST(Thread, suspended_thread_runs_only_after_resume) {
  TBodyThread thread([](TBodyThread&) {});
  EXPECT_TRUE(thread.Suspended());
  EXPECT_FALSE(thread.ran);
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(thread.ran);
  EXPECT_TRUE(thread.Finished());
  EXPECT_FALSE(thread.Suspended());
}

TEST(Thread, thread_destroyed_before_resume_never_runs) {
  std::atomic<bool> ran{false};
  {
    TBodyThread thread([&](TBodyThread&) { ran = true; });
  }
  // Destruction has released the system thread, so Execute() can no longer start.
  EXPECT_FALSE(ran);
}

TEST(Thread, destruction_terminates_and_waits_for_a_running_thread) {
  std::atomic<bool> sawTerminate{false};
  {
    TBodyThread thread([&](TBodyThread& self) {
      while (!self.Terminated()) std::this_thread::yield();
      sawTerminate = true;
    });
    thread.Resume();
  }
  EXPECT_TRUE(sawTerminate);
}

TEST(Thread, exception_leaving_execute_ends_the_thread_and_is_kept) {
  TBodyThread thread([](TBodyThread&) { throw std::runtime_error("lost"); });
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  // ASSERT stops the test on a null pointer, which std::rethrow_exception() must not be given.
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

TEST(Thread, wait_for_on_the_main_thread_services_calls_sent_to_it) {
  ASSERT_TRUE(IsMainThread());
  std::thread::id ranOn;
  TBodyThread thread([&](TBodyThread&) { SendToMainThread([&] { ranOn = std::this_thread::get_id(); }); });
  thread.Resume();
  thread.WaitFor();  // would never return if the sent call were not run here
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Thread, wait_for_a_thread_that_never_ran_is_refused) {
  TBodyThread thread([](TBodyThread&) {});
  // Still suspended, the thread could not end by itself, so the wait throws instead of blocking.
  EXPECT_THROW(thread.WaitFor(), EThread);
}

}  // namespace
