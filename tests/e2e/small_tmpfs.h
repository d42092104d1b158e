#pragma once
// A small disk that fills up, for the tests of a full disk.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace e2e {

namespace fs = std::filesystem;

/// A tmpfs on a folder while it exists. Mounting needs root, or else a user
/// namespace of this process's own; Mounted() says whether either worked.
class TSmallTmpfs {
 public:
  /// `size` as tmpfs takes it: "2m", "64k".
  explicit TSmallTmpfs(const fs::path& folder, std::string size = "2m") : FFolder(folder), FSize(std::move(size)) {
    fs::create_directory(FFolder);
    if (Mount()) return;
    FError = std::strerror(errno);
    if (EnterUserNamespace() && Mount()) return;
    FError += std::string(", in a user namespace: ") + std::strerror(errno);
  }
  ~TSmallTmpfs() {
    if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
  }
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

  bool Mounted() const { return FMounted; }
  const std::string& Error() const { return FError; }

 private:
  bool Mount() { return FMounted = mount("tmpfs", FFolder.c_str(), "tmpfs", 0, ("size=" + FSize).c_str()) == 0; }

  static bool EnterUserNamespace() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    return true;
  }

  fs::path FFolder;
  std::string FSize;
  bool FMounted = false;
  std::string FError;
};

}  // namespace e2e
