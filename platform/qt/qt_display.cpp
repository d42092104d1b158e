#include "platform/qt/qt_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

/// The child: opens Qt's platform as the program will, then leaves at once,
/// without destructors or flushing the parent's buffered output. Qt aborts
/// when it cannot; what it says on standard error goes to `errorPipe`.
[[noreturn]] void TryPlatform(int errorPipe) {
  dup2(errorPipe, STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  signal(SIGABRT, SIG_DFL);
  static int argc = 1;
  static char name[] = "tarnwick";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // NOLINT: never deleted, the process ends here
  _exit(0);
}

/// What the child wrote to standard error until it ended, or until the
/// deadline; false when the deadline passed.
bool ReadUntilEnd(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return true;
    if (count > 0 && text.size() < 65536) text.append(buffer, static_cast<std::size_t>(count));
  }
}

/// The lines in which Qt names the causes ("qt.qpa.xcb: could not connect
/// to display :99", "Failed to create wl_display (...)"), without its advice
/// and the list of plugins; else its first line.
std::string Causes(const std::string& text) {
  std::string causes, first;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (first.empty()) first = line;
    const bool plugin = line.find("Could not load the Qt platform plugin") != std::string::npos;
    const bool cause = (line.starts_with("qt.qpa.") && !plugin) || line.starts_with("Failed to create");
    if (cause) causes += (causes.empty() ? "" : "; ") + line;
  }
  return causes.empty() ? first : causes;
}

}  // namespace

std::optional<std::string> QtDisplayProblem(int limitSeconds) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return "cannot try the display: " + std::string(std::strerror(errno));
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(errorPipe[0]);
    close(errorPipe[1]);
    return "cannot try the display: " + std::string(std::strerror(error));
  }
  if (child == 0) {
    close(errorPipe[0]);
    TryPlatform(errorPipe[1]);
  }
  close(errorPipe[1]);
  std::string said;
  const bool ended =
      ReadUntilEnd(errorPipe[0], said, std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds));
  close(errorPipe[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return "the display did not answer within " + std::to_string(limitSeconds) + " s";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  const std::string cause = Causes(said);
  return "the display cannot be opened" + (cause.empty() ? std::string() : " (" + cause + ")");
}
