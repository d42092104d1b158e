#include "files/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

[[noreturn]] void FailToCreate(int error, const std::string& name, std::string words = {}) {
  throw EPlainFileError(EPlainFileError::TOperation::Create, error, name, std::move(words));
}

/// The file a name stands for: through a symbolic link, the file it names
/// (which is replaced, the link kept).
std::string Target(const std::string& path, const std::string& name) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) FailToCreate(0, name, "not a regular file");
  char* real = ::realpath(path.c_str(), nullptr);
  std::string target = real != nullptr ? real : path;
  std::free(real);
  return target;
}

/// A name beside path that no other replacement of this process uses; with
/// O_EXCL, none of another process either.
TPlainFile CreateTemporary(const std::string& target, std::string& temporary, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    try {
      return TPlainFile(temporary, O_RDWR | O_CREAT | O_EXCL, 0666, name);
    } catch (const EPlainFileError& error) {
      if (error.Errno() != EEXIST || attempt == 7) FailToCreate(error.Errno(), name);
    }
  }
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& path, std::string name)
    : FName(std::move(name)), FTarget(Target(path, FName)), FFile(CreateTemporary(FTarget, FTemporary, FName)) {}

TReplacingFile::~TReplacingFile() {
  if (!FCommitted) ::unlink(FTemporary.c_str());
}

void TReplacingFile::Commit() {
  try {
    // A writer that wrote it by its name may have renamed a new file over it.
    TPlainFile written(FTemporary, O_RDONLY, 0, FName);
    written.Sync();
    written.Close();
    FFile.Sync();
    FFile.Close();
  } catch (const EPlainFileError& error) {
    FailToCreate(error.Errno(), FName);
  }
  if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) FailToCreate(errno, FName);
  FCommitted = true;
}
