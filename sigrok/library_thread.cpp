/*
 * Carries calls from other threads to the one that iterates the GLib main context. Run queues a
 * pointer to a call on its own stack, wakes the context and blocks until the call is done. Loop
 * alternates between emptying that queue and one blocking iteration of the context.
 */
#include "sigrok/library_thread.h"

#include <pthread.h>

#include <future>

namespace sigrok {

struct TLibraryThread::TPostedCall {
  std::function<void()> FCall;
  std::promise<void> FDone;
};

TLibraryThread::TLibraryThread() : FContext(g_main_context_new()), FThread([this] { Loop(); }) {}

TLibraryThread::~TLibraryThread() {
  // Posted like any other call, so FQuit changes on the thread itself and the wake-up ends its
  // wait.
  Run([this] { FQuit = true; });
  FThread.join();
  g_main_context_unref(FContext);
}

void TLibraryThread::Loop() noexcept {
  pthread_setname_np(pthread_self(), kThreadName);
  // libsigrok attaches a session's sources to the thread-default context.
  g_main_context_push_thread_default(FContext);
  for (RunPosted(); !FQuit; RunPosted()) g_main_context_iteration(FContext, TRUE);
  g_main_context_pop_thread_default(FContext);
}

void TLibraryThread::RunPosted() {
  for (;;) {
    TPostedCall* posted = nullptr;
    {
      const std::lock_guard lock(FMutex);
      if (FPosted.empty()) return;
      posted = FPosted.front();
      FPosted.pop_front();
    }
    try {
      posted->FCall();
      posted->FDone.set_value();
    } catch (...) {
      // Run's `get` throws this again in the calling thread.
      posted->FDone.set_exception(std::current_exception());
    }
  }
}

void TLibraryThread::Run(std::function<void()> call) {
  TPostedCall posted{std::move(call), {}};
  std::future<void> done = posted.FDone.get_future();
  {
    const std::lock_guard lock(FMutex);
    FPosted.push_back(&posted);
  }
  // A wake-up before the thread waits is kept: its next wait returns at once.
  g_main_context_wakeup(FContext);
  done.get();
}

void TLibraryThread::IterateUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(FContext, TRUE);
}

}  // namespace sigrok
