#include "ui/log_failure_box.h"

#include <utility>

#include "platform/framework/messagebox.h"

TLogFailureNotice LogFailureBox(TLogFailureNotice then) {
  return [then = std::move(then)](const TLogFailure& failure) {
    MessageBoxA(nullptr, failure.Message, failure.ClassName, MB_ICONEXCLAMATION);
    if (then) then(failure);
  };
}
