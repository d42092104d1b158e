#pragma once
// Finding the attached devices of the supported product.

#include <cstdint>
#include <string>
#include <vector>

/// A device the scan found.
struct TDeviceEntry {
  /// Its library index.
  std::int32_t Index = -1;
  /// Its name as the library gave it (at most 256 bytes).
  std::string Name;
  std::uint32_t Product = 0;
  /// Its entry in the device list: "[index] name(8180)".
  std::string Text;
};

/// The device scan: closes all 32 library slots, then lists the supported
/// devices present, by ascending index.
std::vector<TDeviceEntry> ScanDevices();
