#pragma once
// How the window reports a log writer that ended on an error: its box, shown
// on the main thread. The writer's thread only hands the failure over and
// goes on to its end; it never waits for the box to be answered.

#include <mutex>
#include <vector>

#include "logwriter/log_thread.h"
#include "platform/framework/messages.h"

/// Posted to the main window when a log writer's failure waits to be shown;
/// wParam and lParam 0.
constexpr UINT WM_LOG_FAILURE = WM_USER + 154;

/// Shows the failure's box at once, on the calling thread, and returns once
/// it is answered (its message, captioned with its class name; on a screen
/// the system's cause below), then tells `then` the whole failure.
TLogFailureNotice LogFailureBox(TLogFailureNotice then = {});

/// The failures of the window's log writers, from their threads to the main
/// thread.
class TLogFailures {
 public:
  /// For a writer: keeps the failure and posts WM_LOG_FAILURE to the main
  /// window. Any thread; returns at once.
  TLogFailureNotice Notice();
  /// Main thread: shows the box of each failure kept so far, in order.
  void ShowKept();

 private:
  std::mutex FLock;  // guards FKept
  std::vector<TLogFailure> FKept;
};
