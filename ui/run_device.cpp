#include "ui/run_device.h"

#include <cstdlib>
#include <string>
#include <variant>

#include "device/library_loader.h"
#include "sigrok/configuration.h"
#include "simulator/configuration.h"
#include "ui/library_choice.h"

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

/// The simulator's rate for the device; none under `rate max`, or when its
/// configuration cannot be read (then the library fails anyway).
void DescribeSimulator(TRunDevice& device, std::int32_t index) {
  const auto parsed = simulator::ParseConfiguration(Environment("KELVUS_SIM"), simulator::ReadWholeFile);
  const auto* configuration = std::get_if<simulator::Configuration>(&parsed);
  if (configuration == nullptr) return;
  const simulator::DeviceSettings& settings = configuration->SettingsOf(index);
  if (settings.paced) device.NominalRate = settings.rate;
}

/// The sigrok library's rate, and its driver and connection when the
/// settings name a single driver (with several, the library does not say
/// which one found the device); a replayed session file is the connection.
void DescribeSigrok(TRunDevice& device) {
  const auto parsed = sigrok::ParseConfiguration(Environment("KELVUS_SIGROK"));
  const auto* configuration = std::get_if<sigrok::TConfiguration>(&parsed);
  if (configuration == nullptr) return;
  device.NominalRate = configuration->FRate;
  if (configuration->FSessionFile) {
    device.Connection = *configuration->FSessionFile;
    return;
  }
  if (configuration->FDrivers.size() != 1) return;
  const sigrok::TScanDriver& driver = configuration->FDrivers.front();
  device.Driver = driver.FName;
  for (const auto& [key, value] : driver.FOptions) {
    if (key == "conn") device.Connection = value;
  }
}

}  // namespace

TRunDevice RunDeviceOf(const std::vector<TDeviceEntry>& devices, std::int32_t index) {
  TRunDevice device;
  device.Index = index;
  for (const TDeviceEntry& entry : devices) {
    if (entry.Index == index) device.Name = entry.Text;
  }
  device.Library = DeviceLibraryInUse().Choice;
  if (device.Library == kSimulatorLibrary) {
    DescribeSimulator(device, index);
  } else if (device.Library == kSigrokLibrary) {
    DescribeSigrok(device);
  }
  return device;
}
