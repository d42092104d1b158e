/*
 * Resumes write() after the bytes already taken until none remain; a zero count or any error but
 * EINTR drops the rest.
 */
#include "ui/console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

void WriteConsole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      return;
    }
  }
}
