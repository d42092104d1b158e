#pragma once
// Runs the real program binary as a child process: in a folder of its own,
// with a controlled environment, standard output and error into files.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace e2e {

struct TExit {
  int status = -1;  // the exit status, -1 when ended by a signal
  std::string out;
  std::string err;
};

class TProgramProcess {
 public:
  /// Starts `program` with `arguments` in `folder`. The environment is this
  /// process's without the display and device variables, with LC_ALL=C and
  /// then `environment` added.
  TProgramProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const std::map<std::string, std::string>& environment)
      : FOutPath(folder / ".stdout"), FErrPath(folder / ".stderr") {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = Environment(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error =
        posix_spawn(&FPid, program.c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  }

  ~TProgramProcess() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  TProgramProcess(const TProgramProcess&) = delete;
  TProgramProcess& operator=(const TProgramProcess&) = delete;

  std::string Out() const { return ContentOf(FOutPath); }
  std::string Err() const { return ContentOf(FErrPath); }

  /// Waits until standard output holds `text`, or the program has ended.
  bool WaitForOutput(const std::string& text) { return WaitForText(FOutPath, text); }
  /// Waits until standard error holds `text`, or the program has ended.
  bool WaitForError(const std::string& text) { return WaitForText(FErrPath, text); }

  void Signal(int signal) { kill(FPid, signal); }
  pid_t Pid() const { return FPid; }

  TExit Wait() {
    int status = 0;
    if (FEnded) {
      status = *FEnded;
    } else {
      while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    FPid = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ContentOf(FOutPath), ContentOf(FErrPath)};
  }

  /// Wait(), but a program still running after `limit` is killed: then
  /// nullopt. For runs that used to hang.
  std::optional<TExit> Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!FEnded) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FEnded = status;
      } else if (std::chrono::steady_clock::now() >= deadline) {
        return std::nullopt;  // the destructor kills it
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return Wait();
  }

 private:
  bool WaitForText(const std::filesystem::path& path, const std::string& text) {
    for (;;) {
      if (ContentOf(path).find(text) != std::string::npos) return true;
      int status = 0;
      if (!FEnded && waitpid(FPid, &status, WNOHANG) == FPid) FEnded = status;
      if (FEnded) return ContentOf(path).find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static std::vector<std::string> Environment(const std::map<std::string, std::string>& added) {
    static const char* const removed[] = {"KELVUS_SIM",      "XDG_CONFIG_HOME", "DISPLAY",    "WAYLAND_DISPLAY",
                                          "QT_QPA_PLATFORM", "LC_ALL",          "LC_NUMERIC", "LANG"};
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable(*entry);
      const std::string name = variable.substr(0, variable.find('='));
      bool keep = added.count(name) == 0;
      for (const char* r : removed) keep = keep && name != r;
      if (keep) result.push_back(variable);
    }
    result.push_back("LC_ALL=C");
    for (const auto& [name, value] : added) result.push_back(name + "=" + value);
    return result;
  }

  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  std::filesystem::path FOutPath;
  std::filesystem::path FErrPath;
  pid_t FPid = -1;
  std::optional<int> FEnded;
};

}  // namespace e2e
