#pragma once
// The library's eight functions over one configuration, with the time of
// each call passed in. The exported C functions are a thin layer over this.

#include <array>
#include <cstdint>
#include <optional>

#include "simulator/configuration.h"
#include "simulator/running_acquisition.h"

namespace simulator {

class SimulatedLibrary {
 public:
  /// A library that simulates `config`; replay files are read with
  /// `readFile`, and `run` runs each acquisition started.
  SimulatedLibrary(Configuration config, FileReader readFile, AcquisitionRunner run = RunInline);
  /// A library whose configuration was malformed: every call fails.
  SimulatedLibrary() = default;

  std::uint32_t GetDevices() const;
  std::uint32_t QueryDeviceInfo(std::int32_t index, std::uint32_t* productId, std::int32_t* nameLength,
                                char* name) const;
  std::uint32_t CloseDevice(std::int32_t index);
  std::uint32_t SetConfig(std::int32_t index, const std::uint8_t* config, const std::uint32_t* size);
  std::uint32_t ClearFIFO(std::int32_t index, std::int64_t nowNs);
  std::uint32_t Start(std::int32_t index, std::uint32_t bufferCount, const void* callback, std::int64_t nowNs);
  std::uint32_t GetBuf(std::int32_t index, const std::uint8_t** buffer, std::uint32_t* byteCount, std::int64_t nowNs);
  std::uint32_t End(std::int32_t index, std::uint32_t* ioStatus, std::int64_t nowNs);

 private:
  struct Slot {
    std::array<std::uint8_t, 2> rangeCodes{};
    std::unique_ptr<RunningAcquisition> acquisition;
  };

  /// The status a call of `f` at `index` starts from: a malformed
  /// configuration, a `fail` statement, or no device there. 0 to go on.
  std::uint32_t Precondition(Function f, std::int32_t index) const;
  bool HasDevice(std::int32_t index) const;
  Slot* SlotAt(std::int32_t index);
  std::optional<ByteStream> MakeStream(const DeviceSettings& settings, const Slot& slot) const;

  std::optional<Configuration> FConfig;
  FileReader FReadFile;
  AcquisitionRunner FRun;
  std::array<Slot, kDeviceSlots> FSlots{};
};

}  // namespace simulator
