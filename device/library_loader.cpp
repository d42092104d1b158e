#include "device/library_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

#include "device/device_library.h"

namespace {

constexpr const char* kSigrokFile = "libkelvus-sigrok.so";

template <class Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

/// The name of the first of the eight functions that `handle` lacks, if any.
std::optional<std::string> Fill(void* handle, TDeviceLibrary& library) {
  if (!Find(handle, "GetDevices", library.GetDevices)) return "GetDevices";
  if (!Find(handle, "QueryDeviceInfo", library.QueryDeviceInfo)) return "QueryDeviceInfo";
  if (!Find(handle, "KELVUS_CloseDevice", library.KELVUS_CloseDevice)) return "KELVUS_CloseDevice";
  if (!Find(handle, "ADC_SetConfig", library.ADC_SetConfig)) return "ADC_SetConfig";
  if (!Find(handle, "KELVUS_ClearFIFO", library.KELVUS_ClearFIFO)) return "KELVUS_ClearFIFO";
  if (!Find(handle, "ADC_BulkContinuousCallbackStart", library.ADC_BulkContinuousCallbackStart))
    return "ADC_BulkContinuousCallbackStart";
  if (!Find(handle, "ADC_GetBuf", library.ADC_GetBuf)) return "ADC_GetBuf";
  if (!Find(handle, "ADC_BulkContinuousEnd", library.ADC_BulkContinuousEnd)) return "ADC_BulkContinuousEnd";
  return std::nullopt;
}

/// The folders where the dynamic linker looks for the program's libraries
/// (LD_LIBRARY_PATH, the program's RUNPATH with $ORIGIN filled in, the
/// system's), in its order.
std::vector<std::string> ProgramSearchPath() {
  void* program = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
  std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
  *info = size;
  if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) return {};
  std::vector<std::string> folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

/// The sigrok library, found as the program finds libkelvus.so. Searched by
/// hand: a dlopen of a bare name looks through the RUNPATH of its caller,
/// which a sanitizer's wrapper of dlopen replaces with its own.
void* OpenSigrokLibrary() {
  for (const std::string& folder : ProgramSearchPath())
    if (void* handle = dlopen((folder + "/" + kSigrokFile).c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  return dlopen(kSigrokFile, RTLD_NOW | RTLD_LOCAL);  // for its message
}

/// Why the library file at `path` cannot be loaded when it is not a regular
/// file: dlopen() would wait in open() for a FIFO's writer. Opened without
/// waiting and looked at; nullopt for a regular file, or one that cannot be
/// opened (dlopen() then says why).
std::optional<std::string> NotRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  const bool regular = fstat(fd, &status) != 0 || S_ISREG(status.st_mode);
  close(fd);
  if (regular) return std::nullopt;
  return S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
}

}  // namespace

std::optional<std::string> LoadDeviceLibrary(const std::string& choice) {
  if (choice == kSimulatorLibrary) {
    Kelvus = LinkedDeviceLibrary();
    return std::nullopt;
  }
  const std::string file = choice == kSigrokLibrary ? kSigrokFile : choice;
  // A name with a slash is the file itself; one without is searched for.
  if (choice != kSigrokLibrary && file.find('/') != std::string::npos) {
    if (auto problem = NotRegularFile(file)) return "the device library " + file + " cannot be loaded: " + *problem;
  }
  // Local: its eight functions must not stand in for the linked library's.
  void* handle = choice == kSigrokLibrary ? OpenSigrokLibrary() : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return "the device library " + file + " cannot be loaded: " + dlerror();
  TDeviceLibrary library{};
  if (auto missing = Fill(handle, library)) {
    dlclose(handle);
    return "the device library " + file + " lacks the function " + *missing;
  }
  Kelvus = library;
  return std::nullopt;
}
