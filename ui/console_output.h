#pragma once
// Text for standard output or error, written at once and unbuffered.

#include <string>

/// Writes all of text to fd, retried after EINTR and short writes, so that
/// it is there even if the program is killed right after. Text that cannot
/// be written (the reader has gone: SIGPIPE is ignored) is dropped; the run
/// goes on.
void WriteConsole(int fd, const std::string& text);
