/*
 * Reads facts about a log back from the bytes of the file itself. Each reading query opens the
 * file afresh and closes it on return, so the queries share no state and need no order. Counting
 * goes through the whole file, while a timestamp takes only a short read near one end. A file that
 * cannot be opened gives nothing rather than zero.
 */
#include "acquisition/log_file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/os/text.h"

namespace {

/// A file opened for reading, closed on leaving.
class TReadOnly {
 public:
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO. A failed open
  // leaves -1, which callers check through Fd().
  explicit TReadOnly(const std::string& name)
      : FFd(open(Cp1252ToUtf8(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}
  ~TReadOnly() {
    if (FFd >= 0) close(FFd);
  }
  TReadOnly(const TReadOnly&) = delete;
  TReadOnly& operator=(const TReadOnly&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd;
};

/// Up to `size` bytes at `offset`; fewer at the end, none on an error.
std::string ReadAt(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

/// The microseconds a line begins with.
std::optional<std::uint32_t> LineTimestamp(std::string_view line) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  // A comma must follow the digits directly: "1200,5" gives 1200, while a bare "1200", a line that
  // starts with text or a value beyond 32 bits gives none.
  if (error != std::errc() || end == line.data() || end == line.data() + line.size() || *end != ',')
    return std::nullopt;
  return value;
}

}  // namespace

bool IsRegularLogFile(const std::string& name) {
  struct stat status {};
  return name != "-" && stat(Cp1252ToUtf8(name).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::uint64_t> CountLogRecords(const std::string& name, std::uint64_t headerLines) {
  const TReadOnly file(name);
  if (file.Fd() < 0) return std::nullopt;
  std::vector<char> buffer(1 << 20);
  std::uint64_t lines = 0;
  for (;;) {
    const ssize_t got = read(file.Fd(), buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    // Counting newlines leaves out a last line that has none yet: 5 newlines with 2 header lines
    // make 3 records.
    lines += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
  }
  return lines > headerLines ? lines - headerLines : 0;
}

std::optional<std::uint32_t> FirstLogTimestamp(const std::string& name, std::uint64_t headerSize) {
  const TReadOnly file(name);
  if (file.Fd() < 0) return std::nullopt;
  const std::string start = ReadAt(file.Fd(), headerSize, 64);
  if (start.find('\n') == std::string::npos) return std::nullopt;  // no whole line
  return LineTimestamp(start);
}

std::optional<std::uint32_t> LastLogTimestamp(const std::string& name) {
  const TReadOnly file(name);
  struct stat status {};
  if (file.Fd() < 0 || fstat(file.Fd(), &status) != 0) return std::nullopt;
  constexpr std::uint64_t kTail = 128;  // more than two lines
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::string tail = ReadAt(file.Fd(), size > kTail ? size - kTail : 0, kTail);
  const std::size_t end = tail.find_last_of('\n');
  if (end == std::string::npos || end == 0) return std::nullopt;
  // Looks for the newline before the last one, so an unfinished line is passed over: a tail of
  // "\n10,1\n20,2\n30" gives 20.
  const std::size_t start = tail.find_last_of('\n', end - 1);
  if (start == std::string::npos) return std::nullopt;
  return LineTimestamp(std::string_view(tail).substr(start + 1));
}
