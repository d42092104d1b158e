// The exported functions of libkelvus.so: each reads the monotonic clock and
// KELVUS_SIM, then hands the call to the simulated library, whose running
// acquisitions make their buffers on threads of their own. Called from one
// thread only (the program's main thread), so nothing here is locked. No
// exception leaves a C function: a call that fails for want of memory or a
// thread returns a status instead.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "files/plain_file_error.h"
#include "simulator/acquisition_thread.h"
#include "simulator/configuration.h"
#include "simulator/simulated_library.h"
#include "simulator/status.h"

#pragma GCC visibility push(default)
#include "device/kelvus.h"
#pragma GCC visibility pop

static_assert(simulator::kAcquisitionEnded == KELVUS_ACQUISITION_ENDED);

namespace {

using simulator::SimulatedLibrary;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// The statement as it stands, with its unprintable bytes (a NUL among
/// them) written \xHH: a message must quote it whole.
std::string Printable(const std::string& statement) {
  std::string text;
  for (const char c : statement) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      text += c;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += escaped;
  }
  return text;
}

/// A replay file's bytes; nothing, once standard error has said why, when
/// it cannot be read: the status a library returns has no room for the
/// system's cause or the file's name.
std::optional<std::string> ReadReplay(const std::string& path) {
  try {
    return simulator::ReadWholeFile(path);
  } catch (const EPlainFileError& error) {
    std::fprintf(stderr, "libkelvus (simulator): replay: %s\n", error.Line().c_str());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "libkelvus (simulator): replay: %s is larger than the memory holds\n", path.c_str());
  }
  return std::nullopt;
}

SimulatedLibrary Load(const char* value) {
  try {
    auto parsed = simulator::ParseConfiguration(value ? value : "", simulator::ReadWholeFile);
    if (auto* config = std::get_if<simulator::Configuration>(&parsed))
      return SimulatedLibrary(std::move(*config), ReadReplay, simulator::RunOnOwnThread);
    const auto& error = std::get<simulator::ConfigurationError>(parsed);
    std::fprintf(stderr, "libkelvus (simulator): KELVUS_SIM: \"%s\": %s; every call fails\n",
                 Printable(error.statement).c_str(), error.reason.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "libkelvus (simulator): KELVUS_SIM: %s; every call fails\n", e.what());
  }
  return SimulatedLibrary();
}

// The library for the current value of KELVUS_SIM, read again whenever the
// value differs from the one last read (tests script many in one process).
SimulatedLibrary& Library() {
  struct Loaded {
    bool read = false;
    bool set = false;  // KELVUS_SIM was set when read
    std::string value;
    SimulatedLibrary library;
  };
  static Loaded loaded;
  const char* value = std::getenv("KELVUS_SIM");
  const bool same = loaded.read && (value ? loaded.set && loaded.value == value : !loaded.set);
  if (!same) {
    loaded.read = true;
    loaded.set = value != nullptr;
    loaded.value = value ? value : "";
    loaded.library = Load(value);
  }
  return loaded.library;
}

/// `call`'s status, or `failed` when it throws.
template <class Call>
std::uint32_t Guarded(Call call, std::uint32_t failed = simulator::kNoResources) noexcept {
  try {
    return call();
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" {

uint32_t GetDevices(void) {
  return Guarded([] { return Library().GetDevices(); }, 0);  // a mask: no devices
}

uint32_t QueryDeviceInfo(int32_t index, uint32_t* productId, int32_t* nameLength, char* name, void*, void*) {
  return Guarded([&] { return Library().QueryDeviceInfo(index, productId, nameLength, name); });
}

uint32_t KELVUS_CloseDevice(int32_t index) {
  return Guarded([&] { return Library().CloseDevice(index); });
}

uint32_t ADC_SetConfig(int32_t index, const uint8_t* config, uint32_t* size) {
  return Guarded([&] { return Library().SetConfig(index, config, size); });
}

uint32_t KELVUS_ClearFIFO(int32_t index, uint32_t) {
  return Guarded([&] { return Library().ClearFIFO(index, NowNs()); });
}

uint32_t ADC_BulkContinuousCallbackStart(int32_t index, uint32_t, uint32_t bufferCount, uint32_t, void* callback) {
  return Guarded([&] { return Library().Start(index, bufferCount, callback, NowNs()); });
}

uint32_t ADC_GetBuf(int32_t index, const uint8_t** buffer, uint32_t* byteCount, uint32_t, uint32_t, uint32_t) {
  if (buffer) *buffer = nullptr;  // even when the call fails on the way
  if (byteCount) *byteCount = 0;
  return Guarded([&] { return Library().GetBuf(index, buffer, byteCount, NowNs()); });
}

uint32_t ADC_BulkContinuousEnd(int32_t index, uint32_t* ioStatus) {
  return Guarded([&] { return Library().End(index, ioStatus, NowNs()); });
}

}  // extern "C"
