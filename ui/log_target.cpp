#include "ui/log_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "logwriter/log_stream.h"
#include "platform/os/text.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool NamesStandardOutput(const std::string& utf8Name) {
  struct stat named {
  }, output{};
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

}  // namespace

std::optional<TUsageError> ResolveLogTarget(TCommandLine& line) {
  if (line.Log != TLogChoice::GivenName || line.LogToStandardOutput()) return std::nullopt;
  const std::string name = Cp1252ToUtf8(line.LogFile);
  const bool splits = line.SplitSize || line.SplitTime;
  if (NamesStandardOutput(name)) {
    if (splits) return UsageError("standard output (--log ", name, ") cannot be split into files");
    line.LogFile = std::string(kStandardOutputLogName);
    return std::nullopt;
  }
  if (splits && NamesNoRegularFile(name)) {
    return UsageError("only a regular file can be split into files, and ", name, " is none");
  }
  return std::nullopt;
}
