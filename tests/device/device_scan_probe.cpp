// Linked to libkelvus.so as the program is: prints the device list of one
// scan, an entry a line, then the index of the device selected first.

#include <cstdio>

#include "device/device_selection.h"

int main() {
  const std::vector<TDeviceEntry> devices = ScanDevices();
  for (const TDeviceEntry& device : devices) std::printf("%s\n", device.Text.c_str());
  std::printf("DeviceIndex %d\n", devices.empty() ? -1 : static_cast<int>(devices.front().Index));
}
