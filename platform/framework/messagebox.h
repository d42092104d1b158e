#pragma once
// Message boxes. Safe from any thread: a box is always shown on the main
// thread, and the calling thread waits for its answer.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/framework/messages.h"

constexpr std::uint32_t MB_OK = 0x00;
constexpr std::uint32_t MB_ICONSTOP = 0x10;
constexpr std::uint32_t MB_ICONERROR = MB_ICONSTOP;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

/// Text and caption are Windows-1252. Returns the button pressed (IDOK).
/// With no window backend the box becomes one UTF-8 line on standard error,
/// "<caption>: <text>", and returns at once.
int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, std::uint32_t type);

/// Replaces every message box (and default error display) of the process,
/// for tests: the hook runs on the calling thread and its return is the
/// box's answer, so it decides when the box is "dismissed". Pass nullptr to
/// restore the normal display.
using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, std::uint32_t type)>;
void SetMessageBoxHook(MessageBoxHook hook);

/// How a window backend shows boxes; every verb runs on the main thread.
/// A box asked for by another thread is modeless: the application's loop
/// goes on while it is up, and the asking thread waits for its answer. A
/// box asked for on the main thread is modal.
struct MessageBoxDisplay {
  std::function<int(const std::string& text, const std::string& caption, std::uint32_t type)> Modal;
  std::function<void(const std::string& text, const std::string& caption, std::uint32_t type,
                     std::function<void(int)> answered)>
      Modeless;
  /// Returns once every modeless box is dismissed; false at once when none is up.
  std::function<bool()> WaitForModeless;
};
/// Installed by the window backend once it can show boxes; an empty display
/// removes it. The test hook, when set, still takes precedence.
void SetMessageBoxDisplay(MessageBoxDisplay display);
