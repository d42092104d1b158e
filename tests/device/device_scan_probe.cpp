// Linked to libkelvus.so as the program is: prints the device list of one
// scan, an entry a line, then the selected device index.

#include <cstdio>

#include "device/device_selection.h"
#include "platform/framework/stdctrls.h"

int main() {
  TComboBox combo(nullptr);
  std::int32_t deviceIndex = -1;
  ScanDevices(combo, deviceIndex);
  for (const auto& entry : combo.Items().Items()) std::printf("%s\n", entry.c_str());
  std::printf("DeviceIndex %d\n", static_cast<int>(deviceIndex));
}
