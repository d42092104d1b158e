#include "acquisition/created_log_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "logwriter/log_stream.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

namespace {

/// The name's own entry: a symbolic link is not followed.
bool EntryOf(const std::string& name, struct stat& status) { return lstat(Cp1252ToUtf8(name).c_str(), &status) == 0; }

}  // namespace

std::optional<TCreatedLogFile> TCreatedLogFile::BeforeOpening(const std::string& name) {
  if (name.empty() || name == kStandardOutputLogName) return std::nullopt;
  struct stat status {};
  // Anything there, or anything that cannot be told, is not ours to remove.
  if (EntryOf(name, status) || errno != ENOENT) return std::nullopt;
  return TCreatedLogFile(name);
}

bool TCreatedLogFile::Opened() {
  struct stat status {};
  FKnown = EntryOf(FName, status) && S_ISREG(status.st_mode) && status.st_nlink == 1;
  FDevice = status.st_dev;
  FInode = status.st_ino;
  return FKnown;
}

bool TCreatedLogFile::StillOurs() const {
  struct stat status {};
  return FKnown && EntryOf(FName, status) && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
         status.st_dev == FDevice && status.st_ino == FInode;
}

void TCreatedLogFile::RemoveIfOnly(const std::string& header) const {
  if (!StillOurs()) return;
  std::ifstream file(Cp1252ToUtf8(FName), std::ios::binary);
  std::string content;
  // One byte more than the header tells a longer file apart.
  content.resize(header.size() + 1);
  file.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (file.bad()) return;
  content.resize(static_cast<std::size_t>(file.gcount()));
  if (!header.starts_with(content)) return;
  DeleteFileA(FName);  // a file that stays holds only the header, as before
}
