/*
 * Answers the device calls from a configuration and one slot per device, which holds the range
 * codes and the running acquisition. Calls on a device go through Precondition() before they look
 * at their arguments. SetConfig() stores the codes, Start() builds a stream from them and hands it
 * to the runner, GetBuf() polls the result, and End() or CloseDevice() destroys it.
 */
#include "simulator/simulated_library.h"

#include <algorithm>
#include <cstring>

#include "simulator/status.h"

namespace simulator {

SimulatedLibrary::SimulatedLibrary(Configuration config, FileReader readFile, AcquisitionRunner run)
    : FConfig(std::move(config)), FReadFile(std::move(readFile)), FRun(std::move(run)) {}

// Dereferences FConfig, so callers check that it is set first.
bool SimulatedLibrary::HasDevice(std::int32_t index) const {
  return index >= 0 && index < kDeviceSlots && FConfig->devices[index].has_value();
}

SimulatedLibrary::Slot* SimulatedLibrary::SlotAt(std::int32_t index) {
  return FConfig && HasDevice(index) ? &FSlots[index] : nullptr;
}

// The order decides which status wins: a configured failure is reported even for an index without
// a device. SettingsOf() is therefore asked before the index has been checked.
std::uint32_t SimulatedLibrary::Precondition(Function f, std::int32_t index) const {
  if (!FConfig) return kBadConfiguration;
  if (const auto& failure = FConfig->SettingsOf(index).Failure(f)) return *failure;
  return HasDevice(index) ? kOk : kNoDevice;
}

// The result is either a bit mask or a configured failure status; devices in slots 0 and 2 give 5.
std::uint32_t SimulatedLibrary::GetDevices() const {
  if (!FConfig) return 0;
  if (const auto& failure = FConfig->all.Failure(Function::GetDevices)) return *failure;
  std::uint32_t mask = 0;
  for (int i = 0; i < kDeviceSlots; ++i)
    if (FConfig->devices[i]) mask |= std::uint32_t{1} << i;
  return mask;
}

std::uint32_t SimulatedLibrary::QueryDeviceInfo(std::int32_t index, std::uint32_t* productId, std::int32_t* nameLength,
                                                char* name) const {
  if (const auto status = Precondition(Function::QueryDeviceInfo, index)) return status;
  if (!productId || !nameLength || !name || *nameLength < 0) return kInvalidArgument;
  const DeviceEntry& device = *FConfig->devices[index];
  // Like snprintf: as many bytes as fit, and the whole name's length.
  const std::size_t fits = std::min<std::size_t>(device.name.size(), *nameLength);
  // No terminating zero is added. A 10-byte name with room for 4 copies 4 bytes and reports length
  // 10.
  std::memcpy(name, device.name.data(), fits);
  *productId = device.product;
  *nameLength = static_cast<std::int32_t>(device.name.size());
  return kOk;
}

// Resetting the whole slot also forgets the range codes, whereas End() drops only the acquisition.
std::uint32_t SimulatedLibrary::CloseDevice(std::int32_t index) {
  const auto status = Precondition(Function::CloseDevice, index);
  // Even a failing close stops the device: it can always be stopped.
  if (Slot* slot = SlotAt(index)) *slot = Slot{};
  return status;
}

std::uint32_t SimulatedLibrary::SetConfig(std::int32_t index, const std::uint8_t* config, const std::uint32_t* size) {
  if (const auto status = Precondition(Function::SetConfig, index)) return status;
  if (!config || !size || *size != 2) return kInvalidArgument;
  // SlotAt() cannot return null here, because Precondition() has already made the same checks.
  Slot& slot = *SlotAt(index);
  // A running generator was built with its own copy of the codes, so new ones could not reach it.
  if (slot.acquisition) return kAlreadyRunning;
  slot.rangeCodes = {config[0], config[1]};
  return kOk;
}

std::uint32_t SimulatedLibrary::ClearFIFO(std::int32_t index, std::int64_t nowNs) {
  if (const auto status = Precondition(Function::ClearFIFO, index)) return status;
  Slot& slot = *SlotAt(index);
  if (slot.acquisition) slot.acquisition->ClearFilled(nowNs);
  return kOk;
}

// A replay ignores the range codes, and its file is read again at each start.
std::optional<ByteStream> SimulatedLibrary::MakeStream(const DeviceSettings& settings, const Slot& slot) const {
  if (!settings.replayPath) return ByteStream(RecordGenerator(settings, slot.rangeCodes));
  std::optional<std::string> bytes = FReadFile(*settings.replayPath);
  if (!bytes) return std::nullopt;
  return ByteStream(std::move(*bytes));
}

std::uint32_t SimulatedLibrary::Start(std::int32_t index, std::uint32_t bufferCount, const void* callback,
                                      std::int64_t nowNs) {
  if (const auto status = Precondition(Function::Start, index)) return status;
  // A callback is refused: buffers are handed over through GetBuf() alone.
  if (bufferCount == 0 || callback) return kInvalidArgument;
  Slot& slot = *SlotAt(index);
  if (slot.acquisition) return kAlreadyRunning;
  const DeviceSettings& settings = FConfig->SettingsOf(index);
  std::optional<ByteStream> stream = MakeStream(settings, slot);
  if (!stream) return kReplayUnreadable;
  const auto rate = settings.paced ? std::optional(settings.rate) : std::nullopt;
  // The slot is filled only after every check has passed, so a refused start leaves it as it was.
  slot.acquisition = FRun(Acquisition(std::move(*stream), settings.chunk, bufferCount, rate, nowNs));
  return kOk;
}

std::uint32_t SimulatedLibrary::GetBuf(std::int32_t index, const std::uint8_t** buffer, std::uint32_t* byteCount,
                                       std::int64_t nowNs) {
  // Whatever happens, the caller never finds a stale buffer address.
  if (buffer) *buffer = nullptr;
  if (byteCount) *byteCount = 0;
  if (const auto status = Precondition(Function::GetBuf, index)) return status;
  if (!buffer || !byteCount) return kInvalidArgument;
  Slot& slot = *SlotAt(index);
  if (!slot.acquisition) return kNotRunning;
  // The caller gets the acquisition's own memory, not a copy, and it stays valid only until the
  // next poll.
  const std::span<const std::uint8_t> filled = slot.acquisition->Poll(nowNs);
  // The end is reported only after an empty poll, so buffers filled earlier are delivered first.
  // An empty poll before the end returns kOk with a null buffer.
  if (filled.empty()) return slot.acquisition->Ended(nowNs) ? kAcquisitionEnded : kOk;
  *buffer = filled.data();
  *byteCount = static_cast<std::uint32_t>(filled.size());
  return kOk;
}

std::uint32_t SimulatedLibrary::End(std::int32_t index, std::uint32_t* ioStatus, std::int64_t nowNs) {
  Slot* slot = SlotAt(index);
  if (const auto status = Precondition(Function::End, index)) {
    if (slot) slot->acquisition.reset();  // a failing end still stops the device
    return status;
  }
  // This returns before the reset, so a null `ioStatus` leaves the acquisition running.
  if (!ioStatus) return kInvalidArgument;
  if (!slot->acquisition) return kNotRunning;
  // The problem has to be read before the reset destroys the acquisition. It travels in
  // `ioStatus`, ahead of the configured status, while the call itself returns kOk.
  const std::uint32_t problem = slot->acquisition->Problem(nowNs);
  slot->acquisition.reset();
  *ioStatus = problem != kOk ? problem : FConfig->SettingsOf(index).ioStatus;
  return kOk;
}

}  // namespace simulator
