/*
 * Screens every device call against the configuration and the mask of found devices, then passes
 * it to the backend. GetDevices has to come first: the mask starts at zero, so until a scan fills
 * it every index is unknown. Start shares a ring with the backend, and GetBuf and ClearFIFO work
 * on it until End, CloseDevice or another GetDevices drops it.
 */
#include "sigrok/sigrok_library.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "sigrok/log_messages.h"
#include "sigrok/printable.h"
#include "sigrok/status.h"

namespace sigrok {

namespace {

constexpr std::size_t kMaxBuffer = 65536;

void Report(const TConfigurationError& error) {
  std::fprintf(stderr, "%sKELVUS_SIGROK: \"%s\": %s; every call fails\n", kMessagePrefix,
               Printable(error.FStatement).c_str(), Printable(error.FReason).c_str());
}

}  // namespace

TSigrokLibrary::TSigrokLibrary(const char* value) {
  auto parsed = ParseConfiguration(value ? value : "");
  if (const auto* error = std::get_if<TConfigurationError>(&parsed)) {
    Report(*error);
    return;
  }
  auto thread = std::make_unique<TLibraryThread>();
  std::optional<TConfigurationError> problem;
  thread->Run([&] {
    FBackend = std::make_unique<TSigrokBackend>(std::move(std::get<TConfiguration>(parsed)), *thread);
    problem = FBackend->Check();
    // Reset inside the lambda, so that a rejected backend is destroyed on the thread that made it.
    if (problem) FBackend.reset();
  });
  if (problem) {
    Report(*problem);
    return;
  }
  // Set only once the check has passed: a non-null FThread means a usable backend, and it is all
  // the other methods test.
  FThread = std::move(thread);
}

TSigrokLibrary::~TSigrokLibrary() {
  // Left to the member destructors, the backend would be destroyed on the caller's thread.
  if (FThread) FThread->Run([this] { FBackend.reset(); });
}

// The range test comes first because shifting a 32-bit mask by a negative count or by 32 is
// undefined. With mask 5, index 2 gives 5 >> 2 & 1 = 1, and index 1 gives 0.
bool TSigrokLibrary::Known(std::int32_t index) const { return index >= 0 && index < 32 && (FDeviceMask >> index & 1); }

template <class Call>
std::uint32_t TSigrokLibrary::OnThread(std::int32_t index, Call call) {
  if (!FThread) return kBadConfiguration;
  if (!Known(index)) return kNoDevice;
  std::uint32_t status = kOk;
  FThread->Run([&] { status = call(*FBackend); });
  return status;
}

std::uint32_t TSigrokLibrary::GetDevices() {
  if (!FThread) return 0;
  FRings = {};
  std::optional<TConfigurationError> problem;
  FThread->Run([&] {
    FDeviceMask = FBackend->GetDevices();
    problem = FBackend->TakeScanProblem();
  });
  if (problem) {  // as a malformed configuration: reported once, and every call fails
    Report(*problem);
    FThread->Run([this] { FBackend.reset(); });
    FThread.reset();
    FDeviceMask = 0;
  }
  return FDeviceMask;
}

std::uint32_t TSigrokLibrary::QueryDeviceInfo(std::int32_t index, std::uint32_t* productId, std::int32_t* nameLength,
                                              char* name) {
  return OnThread(index, [&](TSigrokBackend& b) { return b.QueryDeviceInfo(index, productId, nameLength, name); });
}

std::uint32_t TSigrokLibrary::CloseDevice(std::int32_t index) {
  if (Known(index) && FRings[index]) FRings[index]->AskToStop();
  const std::uint32_t status = OnThread(index, [&](TSigrokBackend& b) { return b.CloseDevice(index); });
  // Dropped whatever the status, so GetBuf gives kNotRunning even after a close that failed.
  if (Known(index)) FRings[index].reset();
  return status;
}

std::uint32_t TSigrokLibrary::SetConfig(std::int32_t index, const std::uint8_t* config, const std::uint32_t* size) {
  return OnThread(index, [&](TSigrokBackend& b) { return b.SetConfig(index, config, size); });
}

std::uint32_t TSigrokLibrary::ClearFIFO(std::int32_t index) {
  if (!FThread) return kBadConfiguration;
  if (!Known(index)) return kNoDevice;
  if (FRings[index]) FRings[index]->Clear();
  return kOk;
}

std::uint32_t TSigrokLibrary::Start(std::int32_t index, std::uint32_t bufferCount, const void* callback) {
  if (!FThread) return kBadConfiguration;
  if (!Known(index)) return kNoDevice;
  if (bufferCount == 0 || callback) return kInvalidArgument;
  if (FRings[index]) return kAlreadyRunning;
  std::shared_ptr<TRecordRing> ring;
  const std::uint32_t status = OnThread(index, [&](TSigrokBackend& b) {
    // The capacity follows the device's rate; bufferCount is only checked for zero.
    ring = std::make_shared<TRecordRing>(RingCapacity(b.RateOf(index)), kMaxBuffer);
    return b.Start(index, ring);
  });
  // A failed start stores no ring, so a retry does not meet kAlreadyRunning.
  if (status == kOk) FRings[index] = std::move(ring);
  return status;
}

std::uint32_t TSigrokLibrary::GetBuf(std::int32_t index, const std::uint8_t** buffer, std::uint32_t* byteCount) {
  // Cleared before the checks, so that a failing call leaves no stale address or size.
  if (buffer) *buffer = nullptr;
  if (byteCount) *byteCount = 0;
  if (!FThread) return kBadConfiguration;
  if (!Known(index)) return kNoDevice;
  if (!buffer || !byteCount) return kInvalidArgument;
  if (!FRings[index]) return kNotRunning;
  bool ended = false;
  const std::span<const std::uint8_t> taken = FRings[index]->Take(ended);
  if (ended) return kAcquisitionEnded;
  // With nothing to take yet, the call still gives kOk, with a null buffer and 0 bytes.
  if (!taken.empty()) {
    *buffer = taken.data();
    *byteCount = static_cast<std::uint32_t>(taken.size());
  }
  return kOk;
}

std::uint32_t TSigrokLibrary::End(std::int32_t index, std::uint32_t* ioStatus) {
  // The library thread may be deep in a large delivery: it skips the rest.
  if (Known(index) && FRings[index]) FRings[index]->AskToStop();
  const std::uint32_t status = OnThread(index, [&](TSigrokBackend& b) { return b.End(index, ioStatus); });
  if (Known(index)) FRings[index].reset();
  return status;
}

}  // namespace sigrok
