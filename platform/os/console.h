#pragma once
// Text for standard output or error, written at once, unbuffered, and never
// held up for long by a reader that does not read.

#include <cstdint>
#include <string>

/// Writes all of text to fd (standard output or error) at once, retried
/// after EINTR and short writes, so that it is there even if the program is
/// killed right after. Text that cannot be written (the reader has gone:
/// SIGPIPE is ignored) is dropped; the run goes on. A pipe or FIFO is
/// written through a non-blocking description of its own (the one the
/// program was given stays as it was): when it is full, what does not fit
/// within a short wait is dropped and counted, and while it stays full
/// later text is dropped at once. Safe from any thread.
void WriteConsole(int fd, const std::string& text);

/// Bytes WriteConsole dropped on fd because its pipe stayed full.
std::uint64_t DroppedConsoleBytes(int fd);
