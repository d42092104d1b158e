#include "device/library_loader.h"

#include <dlfcn.h>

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

}  // namespace

std::optional<std::string> LoadDeviceLibrary(const std::string& choice) {
  if (choice == kSimulatorLibrary) {
    Kelvus = LinkedDeviceLibrary();
    return std::nullopt;
  }
  const std::string file = choice == kSigrokLibrary ? kSigrokFile : choice;
  // Local: its eight functions must not stand in for the linked library's.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return "the device library " + file + " cannot be loaded: " + dlerror();
  TDeviceLibrary library{};
  if (auto missing = Fill(handle, library)) {
    dlclose(handle);
    return "the device library " + file + " lacks the function " + *missing;
  }
  Kelvus = library;
  return std::nullopt;
}
