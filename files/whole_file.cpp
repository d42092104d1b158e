#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "files/plain_file.h"

namespace {

/// A name beside path that no other replacement of this process uses; with
/// O_EXCL, none of another process either.
std::string TemporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

/// Whatever step failed, it failed to create the file the caller named.
[[noreturn]] void FailToCreate(int error, const std::string& name) {
  throw EPlainFileError(EPlainFileError::TOperation::Create, error, name);
}

TPlainFile CreateTemporary(const std::string& path, std::string& temporary, const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryName(path);
    try {
      return TPlainFile(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666, name);
    } catch (const EPlainFileError& error) {
      if (error.Errno() != EEXIST || attempt == 7) FailToCreate(error.Errno(), name);
    }
  }
}

void Replace(const std::string& path, std::string_view bytes, const std::string& name) {
  std::string temporary;
  TPlainFile file = CreateTemporary(path, temporary, name);
  try {
    file.PWrite(bytes.data(), bytes.size(), 0);
    file.Sync();
    file.Close();
    if (::rename(temporary.c_str(), path.c_str()) != 0) FailToCreate(errno, name);
  } catch (const EPlainFileError& error) {
    ::unlink(temporary.c_str());
    FailToCreate(error.Errno(), name);
  }
}

void WriteDirectly(const std::string& path, std::string_view bytes, const std::string& name) {
  try {
    TPlainFile file(path, O_WRONLY | O_NOCTTY | O_NONBLOCK, 0, name);
    // Opened without waiting for a reader; the writes may wait for room.
    const int flags = ::fcntl(file.Descriptor(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(file.Descriptor(), F_SETFL, flags & ~O_NONBLOCK) != 0) FailToCreate(errno, name);
    file.Write(bytes.data(), bytes.size());
    file.Close();
  } catch (const EPlainFileError& error) {
    FailToCreate(error.Errno(), name);
  }
}

}  // namespace

void SaveWholeFile(const std::string& path, std::string_view bytes, const std::string& name) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return WriteDirectly(path, bytes, name);
  // Through a symbolic link: the file it names is replaced, the link kept.
  char* real = ::realpath(path.c_str(), nullptr);
  const std::string target = real != nullptr ? real : path;
  std::free(real);
  Replace(target, bytes, name);
}
