#include "platform/framework/messagebox.h"

#include <cstdio>
#include <mutex>

#include "platform/framework/main_thread.h"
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
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return IDOK;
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
  if (!display) return WriteToStandardError(text, caption);
  int answer = IDOK;
  SendToMainThread([&] { answer = display(text, caption, type); });
  return answer;
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(Routes().mutex);
  Routes().hook = std::move(hook);
}

void SetMessageBoxDisplay(MessageBoxDisplay display) {
  std::lock_guard lock(Routes().mutex);
  Routes().display = std::move(display);
}
