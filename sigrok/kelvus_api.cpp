// The exported functions of the sigrok library: each reads KELVUS_SIGROK and
// hands the call to the library for its value. Called from one thread only
// (the program's main thread), so nothing here is locked. No exception
// leaves a C function: a call that fails for want of memory or a thread
// returns a status instead.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "sigrok/log_messages.h"
#include "sigrok/sigrok_library.h"
#include "sigrok/status.h"

#pragma GCC visibility push(default)
#include "device/kelvus.h"
#pragma GCC visibility pop

static_assert(sigrok::kAcquisitionEnded == KELVUS_ACQUISITION_ENDED);

namespace {

using sigrok::TSigrokLibrary;

std::unique_ptr<TSigrokLibrary> Load(const char* value) {
  try {
    return std::make_unique<TSigrokLibrary>(value);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s%s; every call fails\n", sigrok::kMessagePrefix, e.what());
    return nullptr;
  }
}

// The library for the current value of KELVUS_SIGROK, made again whenever
// the value differs from the one last read (tests script many in one process).
TSigrokLibrary* Library() {
  struct TLoaded {
    bool FRead = false;
    bool FSet = false;
    std::string FValue;
    std::unique_ptr<TSigrokLibrary> FLibrary;
  };
  static TLoaded loaded;
  const char* value = std::getenv("KELVUS_SIGROK");
  const bool same = loaded.FRead && (value ? loaded.FSet && loaded.FValue == value : !loaded.FSet);
  if (!same) {
    loaded.FLibrary.reset();  // the old one's thread and devices go first
    loaded.FRead = true;
    loaded.FSet = value != nullptr;
    loaded.FValue = value ? value : "";
    loaded.FLibrary = Load(value);
  }
  return loaded.FLibrary.get();
}

/// `call`'s status, or `failed` when it throws or the library could not be made.
template <class Call>
std::uint32_t Guarded(Call call, std::uint32_t failed = sigrok::kNoResources) noexcept {
  try {
    TSigrokLibrary* library = Library();
    return library ? call(*library) : failed;
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" {

uint32_t GetDevices(void) {
  return Guarded([](TSigrokLibrary& l) { return l.GetDevices(); }, 0);  // a mask: no devices
}

uint32_t QueryDeviceInfo(int32_t index, uint32_t* productId, int32_t* nameLength, char* name, void*, void*) {
  return Guarded([&](TSigrokLibrary& l) { return l.QueryDeviceInfo(index, productId, nameLength, name); });
}

uint32_t KELVUS_CloseDevice(int32_t index) {
  return Guarded([&](TSigrokLibrary& l) { return l.CloseDevice(index); });
}

uint32_t ADC_SetConfig(int32_t index, const uint8_t* config, uint32_t* size) {
  return Guarded([&](TSigrokLibrary& l) { return l.SetConfig(index, config, size); });
}

uint32_t KELVUS_ClearFIFO(int32_t index, uint32_t) {
  return Guarded([&](TSigrokLibrary& l) { return l.ClearFIFO(index); });
}

uint32_t ADC_BulkContinuousCallbackStart(int32_t index, uint32_t, uint32_t bufferCount, uint32_t, void* callback) {
  return Guarded([&](TSigrokLibrary& l) { return l.Start(index, bufferCount, callback); });
}

uint32_t ADC_GetBuf(int32_t index, const uint8_t** buffer, uint32_t* byteCount, uint32_t, uint32_t, uint32_t) {
  if (buffer) *buffer = nullptr;  // even when the call fails on the way
  if (byteCount) *byteCount = 0;
  return Guarded([&](TSigrokLibrary& l) { return l.GetBuf(index, buffer, byteCount); });
}

uint32_t ADC_BulkContinuousEnd(int32_t index, uint32_t* ioStatus) {
  return Guarded([&](TSigrokLibrary& l) { return l.End(index, ioStatus); });
}

}  // extern "C"
