#pragma once
// Window messages and the main thread's message queue.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

/// A window's handle: the address of an object the window owns for its
/// lifetime. Opaque to everyone but the application object.
struct TWindowHandle {};
using HWND = TWindowHandle*;

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_USER = 0x0400;

/// A message as its handler receives it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

/// A message waiting in the queue, with the window it is addressed to.
struct TQueuedMessage {
  HWND Window = nullptr;
  TMessage Message;
};

/// The main thread's queue of posted messages. Safe to use from any thread;
/// only the main thread takes messages out.
class TMessageQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void Post(const TQueuedMessage& message);
  std::optional<TQueuedMessage> TryTake();
  /// Blocks until a message is waiting, Wake() is called (also before this
  /// wait began) or the deadline passes; Clock::time_point::max() waits
  /// without a deadline. Returns whether a message is waiting.
  bool WaitUntil(Clock::time_point deadline);
  /// Ends one WaitUntil early, for example when another thread needs the main
  /// thread for something that is not a message.
  void Wake();
  std::size_t Size() const;
  /// Drops every message and a pending Wake(), for a fresh application object.
  void Clear();

  /// A loop that sleeps somewhere else than WaitUntil() (a window toolkit's
  /// event wait) registers here to be woken on every Post() and Wake(). The
  /// waker is called from any thread, outside the queue's lock, so a call may
  /// still be under way when SetWaker(nullptr, nullptr) returns: the context
  /// must outlive the threads that post.
  using TWaker = void (*)(void* context);
  void SetWaker(TWaker waker, void* context);

 private:
  mutable std::mutex FMutex;  // guards FQueue and FWoken
  std::condition_variable FChanged;
  std::deque<TQueuedMessage> FQueue;
  bool FWoken = false;
  TWaker FWaker = nullptr;  // guarded by FMutex, with FWakerContext
  void* FWakerContext = nullptr;
};

/// The process's one message queue, read by the application's message loop.
TMessageQueue& MessageQueue();

/// The main form's handle; null until the application creates its main form.
HWND MainWindowHandle();
void SetMainWindowHandle(HWND window);

/// Safe from any thread. Queues the message for the window's handler, which
/// runs later on the main thread. False for a null window.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
