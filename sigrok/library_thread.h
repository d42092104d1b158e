#pragma once
// The one thread on which libsigrok runs: its context, sessions and drivers
// use the GLib main context that this thread owns and iterates.
//
// Started by the constructor, stopped (told, then joined) by the destructor.
// Run() hands it a call and waits for the call to finish; calls run one at a
// time, in order, between the main context's other events (the drivers'
// timers and file descriptors). Run() may be called from any thread but this
// one.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <glib.h>

namespace sigrok {

class TLibraryThread {
 public:
  static constexpr const char* kThreadName = "kelvus sigrok";

  TLibraryThread();
  ~TLibraryThread();
  TLibraryThread(const TLibraryThread&) = delete;
  TLibraryThread& operator=(const TLibraryThread&) = delete;

  /// Runs `call` on the thread and waits until it has returned.
  void Run(std::function<void()> call);

  /// Handles the main context's events until `done` holds. Only from a call
  /// that runs on the thread.
  void IterateUntil(const std::function<bool()>& done);

 private:
  struct TPostedCall;
  void Loop() noexcept;
  void RunPosted();

  GMainContext* FContext;
  // Calls are handed over under a mutex of ours, not through GLib's own
  // queue, so that the hand-over is one that the sanitizers see.
  std::mutex FMutex;  // guards FPosted
  std::deque<TPostedCall*> FPosted;
  bool FQuit = false;  // only the thread reads and writes it
  std::thread FThread;
};

}  // namespace sigrok
