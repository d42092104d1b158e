/*
 * Sleeps on the message queue in place of a window system's event wait, so a posted message or
 * Wake() ends the sleep.
 */
#include "platform/framework/null_backend.h"

#include <unistd.h>

#include "platform/framework/messagebox.h"
#include "platform/framework/messages.h"
#include "platform/os/console.h"
#include "platform/os/text.h"

// The answer is dropped: the caller must look for messages itself.
void TNullBackend::WaitForEvents(Clock::time_point deadline) { MessageQueue().WaitUntil(deadline); }

void TNullBackend::Wake() { MessageQueue().Wake(); }

int TNullBackend::ShowModalBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  const std::string line = Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + "\n";
  WriteConsole(STDERR_FILENO, line);
  return IDOK;
}
