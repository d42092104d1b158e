#pragma once
// What KELVUS_SIM configures, and how its text is read.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "simulator/signal.h"

namespace simulator {

inline constexpr int kDeviceSlots = 32;
inline constexpr std::uint32_t kSupportedProduct = 0x8180;
inline constexpr std::uint32_t kMaxRate = 32'000'000;  // one time tick per record
inline constexpr std::uint32_t kMaxChunk = 1'048'576;

/// The library's eight functions, in the order of the interface table.
enum class Function { GetDevices, QueryDeviceInfo, CloseDevice, SetConfig, ClearFIFO, Start, GetBuf, End };
inline constexpr std::array<std::string_view, 8> kFunctionNames = {
    "GetDevices",    "QueryDeviceInfo",      "KELVUS_CloseDevice",
    "ADC_SetConfig", "KELVUS_ClearFIFO",     "ADC_BulkContinuousCallbackStart",
    "ADC_GetBuf",    "ADC_BulkContinuousEnd"};

struct DeviceEntry {
  std::uint32_t product = kSupportedProduct;
  std::string name = "Simulated DAQ";  // bytes as written, no conversion
};

/// How one device acquires: set for every device by a statement, or for the
/// device at index I alone by "I: statement".
struct DeviceSettings {
  std::uint32_t rate = 100'000;  // records per second; also the time base under `rate max`
  bool paced = true;             // false: `rate max`
  std::uint32_t chunk = 16'384;
  std::optional<std::string> replayPath;
  std::array<Signal, 2> signals{Sine{0.4, 1, 0.5}, Triangle{0.1, 0.9, 0.5}};
  /// What a `fail` statement makes a function return (for GetDevices: the mask).
  std::array<std::optional<std::uint32_t>, 8> failures{};
  std::uint32_t ioStatus = 0;
  std::uint32_t startTicks = 0;

  const std::optional<std::uint32_t>& Failure(Function f) const { return failures[static_cast<std::size_t>(f)]; }
};

struct Configuration {
  std::array<std::optional<DeviceEntry>, kDeviceSlots> devices{DeviceEntry{}};
  /// What the statements for every device set: the settings of indexes
  /// outside 0-31, and of GetDevices.
  DeviceSettings all;
  /// The settings of each index: `all`, and the statements for that index alone.
  std::array<DeviceSettings, kDeviceSlots> perIndex;

  const DeviceSettings& SettingsOf(std::int32_t index) const {
    return index >= 0 && index < kDeviceSlots ? perIndex[index] : all;
  }
};

struct ConfigurationError {
  std::string statement;  // as written
  std::string reason;
};

/// The contents of the file at a path, or nothing when it cannot be read;
/// or EPlainFileError, which tells why.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

/// Reads KELVUS_SIM's text: statements separated by newlines or ";", applied
/// in order over the defaults. Blank statements and those starting with "#"
/// are skipped; `@PATH` reads statements from a file (nested up to 8 deep);
/// "I: statement" applies a device's setting to index I alone.
std::variant<Configuration, ConfigurationError> ParseConfiguration(std::string_view text, const FileReader& readFile);

/// Reads a whole regular file. Raises EPlainFileError, naming the file and
/// the system's cause, when it cannot (missing, a folder, a FIFO, a read
/// error); std::bad_alloc when it is larger than the memory holds.
std::string ReadWholeFile(const std::string& path);

}  // namespace simulator
