#include "platform/framework/messagebox.h"

#include <unistd.h>
#include <condition_variable>

#include <mutex>
#include <optional>

#include "platform/framework/main_thread.h"
#include "platform/os/console.h"
#include "platform/os/text.h"

namespace {

struct TBoxRoutes {
  std::mutex mutex;  // guards hook and display
  MessageBoxHook hook;
  MessageBoxDisplay display;
};

TBoxRoutes& Routes() {
  static TBoxRoutes routes;
  return routes;
}

int WriteToStandardError(const std::string& text, const std::string& caption) {
  const std::string line = Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + "\n";
  WriteConsole(STDERR_FILENO, line);
  return IDOK;
}

/// From a thread other than the main thread: the box is opened on the main
/// thread, whose loop goes on meanwhile, and this thread waits for the answer.
int AskModeless(const MessageBoxDisplay& display, const std::string& text, const std::string& caption,
                std::uint32_t type) {
  std::mutex mutex;  // guards answer
  std::condition_variable answered;
  std::optional<int> answer;
  SendToMainThread([&] {
    display.Modeless(text, caption, type, [&](int button) {
      // Notified under the lock: once the asking thread sees the answer it
      // returns, and the condition variable on its stack is gone.
      std::lock_guard lock(mutex);
      answer = button;
      answered.notify_all();
    });
  });
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return answer.has_value(); });
  return *answer;
}

}  // namespace

int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, std::uint32_t type) {
  MessageBoxHook hook;
  MessageBoxDisplay display;
  {
    std::lock_guard lock(Routes().mutex);
    hook = Routes().hook;
    display = Routes().display;
  }
  // Copies are called outside the lock: a box stays up as long as its user likes.
  if (hook) return hook(text, caption, type);
  if (!display.Modal) return WriteToStandardError(text, caption);
  if (IsMainThread()) return display.Modal(text, caption, type);
  return AskModeless(display, text, caption, type);
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(Routes().mutex);
  Routes().hook = std::move(hook);
}

void SetMessageBoxDisplay(MessageBoxDisplay display) {
  // The main thread's waits for other threads must let their boxes be answered.
  SetMainThreadWaitHelper(display.WaitForModeless);
  std::lock_guard lock(Routes().mutex);
  Routes().display = std::move(display);
}
