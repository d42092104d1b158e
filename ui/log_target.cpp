/*
 * Settles where the log named on the command line really goes, and keeps the standard descriptors
 * occupied. KeepStandardDescriptorsOpen() has to run first and its result be handed to
 * ResolveLogTarget(): once /dev/null stands in for a closed standard output, the descriptor itself
 * no longer shows that it was closed. Files are compared by identity, not by name, so links and
 * /dev paths are recognised too.
 */
#include "ui/log_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "logwriter/log_stream.h"
#include "platform/os/text.h"

namespace {

// Inode numbers repeat from one device to another, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool NamesStandardOutput(const std::string& utf8Name) {
  struct stat named {};
  struct stat output {};
  // A name that does not exist yet fails stat() and is therefore not standard output.
  return stat(utf8Name.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 && SameFile(named, output);
}

/// Whether the name is something other than a regular file already.
bool NamesNoRegularFile(const std::string& utf8Name) {
  struct stat named {};
  return stat(utf8Name.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
}

TUsageError UsageError(const char* before, const std::string& name, const char* after) {
  std::string message = before;
  message += name;
  message += after;
  return TUsageError{std::move(message)};
}

/// Whether standard error writes where standard output does (2>&1): the
/// status lines and messages would then land in a log on standard output.
bool StandardErrorIsOutput() {
  struct stat output {};
  struct stat error {};
  // A terminal is exempt: there both streams normally share the screen.
  return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 && SameFile(output, error) &&
         isatty(STDOUT_FILENO) == 0;
}

std::optional<TUsageError> CheckStandardOutputLog(bool standardOutputClosed) {
  if (standardOutputClosed) return TUsageError{"standard output (--log -) is closed"};
  if (StandardErrorIsOutput()) {
    return TUsageError{"standard error goes where standard output (--log -) does: its lines would land in the log"};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TUsageError> ResolveLogTarget(TCommandLine& line, bool standardOutputClosed) {
  if (line.Log != TLogChoice::GivenName) return std::nullopt;
  if (line.LogToStandardOutput()) return CheckStandardOutputLog(standardOutputClosed);
  // The command line holds the name in code page 1252; the system calls and the messages take
  // UTF-8.
  const std::string name = Cp1252ToUtf8(line.LogFile);
  const bool splits = line.SplitSize || line.SplitTime;
  // With standard output closed, descriptor 1 is /dev/null, and a log named /dev/null would be
  // mistaken for standard output.
  if (!standardOutputClosed && NamesStandardOutput(name)) {
    if (splits) return UsageError("standard output (--log ", name, ") cannot be split into files");
    if (auto error = CheckStandardOutputLog(false)) return error;
    // From here on LogToStandardOutput() can recognise the target, whatever path was given.
    line.LogFile = std::string(kStandardOutputLogName);
    return std::nullopt;
  }
  if (splits && NamesNoRegularFile(name)) {
    return UsageError("only a regular file can be split into files, and ", name, " is none");
  }
  return std::nullopt;
}

bool KeepStandardDescriptorsOpen() {
  bool outputClosed = false;
  // Ascending order matters: with 0 and 1 both closed, open() returns 0 first, and only then is 1
  // the lowest free number.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number: this one.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) continue;
    // Only standard output is reported, because a log may be directed there.
    if (fd == STDOUT_FILENO) outputClosed = true;
  }
  return outputClosed;
}

TLogKind LogKindOf(TLogChoice choice) {
  switch (choice) {
    case TLogChoice::GivenName: return TLogKind::GivenName;
    case TLogChoice::Timestamped: return TLogKind::Timestamped;
    case TLogChoice::Unchanged:
    case TLogChoice::None: break;
  }
  // Unchanged and None both end here, without a log.
  return TLogKind::None;
}
