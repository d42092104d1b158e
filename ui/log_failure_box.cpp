#include "ui/log_failure_box.h"

#include <utility>

#include "platform/framework/application.h"
#include "platform/framework/error_display.h"
#include "platform/framework/messagebox.h"

TLogFailureNotice LogFailureBox(TLogFailureNotice then) {
  return [then = std::move(then)](const TLogFailure& failure) {
    // On a screen the box tells the system's cause below its text, as a
    // headless run prints it on a line after.
    const bool screen = Application != nullptr && Application->Backend().HasDisplay();
    MessageBoxA(nullptr, screen ? WithCause(failure.Message, failure.Cause) : failure.Message, failure.ClassName,
                MB_ICONEXCLAMATION);
    if (then) then(failure);
  };
}

TLogFailureNotice TLogFailures::Notice() {
  return [this](const TLogFailure& failure) {
    {
      std::lock_guard lock(FLock);
      FKept.push_back(failure);
    }
    PostMessage(MainWindowHandle(), WM_LOG_FAILURE, 0, 0);
  };
}

void TLogFailures::ShowKept() {
  const TLogFailureNotice box = LogFailureBox();
  for (;;) {
    TLogFailure failure;
    {
      std::lock_guard lock(FLock);
      if (FKept.empty()) return;
      failure = std::move(FKept.front());
      FKept.erase(FKept.begin());
    }
    // Taken first: a box's loop may come here again for the next one.
    box(failure);
  }
}
