#include "sigrok/library_thread.h"

#include <pthread.h>

#include <future>

namespace sigrok {

namespace {

struct TPostedCall {
  std::function<void()> FCall;
  std::promise<void> FDone;
};

gboolean RunPosted(gpointer data) {
  auto* posted = static_cast<TPostedCall*>(data);
  try {
    posted->FCall();
    posted->FDone.set_value();
  } catch (...) {
    posted->FDone.set_exception(std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

TLibraryThread::TLibraryThread() : FContext(g_main_context_new()), FThread([this] { Loop(); }) {}

TLibraryThread::~TLibraryThread() {
  Run([this] { FQuit = true; });
  FThread.join();
  g_main_context_unref(FContext);
}

void TLibraryThread::Loop() noexcept {
  pthread_setname_np(pthread_self(), kThreadName);
  // libsigrok attaches a session's sources to the thread-default context.
  g_main_context_push_thread_default(FContext);
  while (!FQuit) g_main_context_iteration(FContext, TRUE);
  g_main_context_pop_thread_default(FContext);
}

void TLibraryThread::Run(std::function<void()> call) {
  TPostedCall posted{std::move(call), {}};
  std::future<void> done = posted.FDone.get_future();
  g_main_context_invoke(FContext, RunPosted, &posted);
  done.get();
}

void TLibraryThread::IterateUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(FContext, TRUE);
}

}  // namespace sigrok
