#include "device/device_selection.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_library.h"

namespace {

constexpr int kDeviceSlots = 32;
constexpr std::uint32_t kSupportedProduct = 0x8180;
constexpr std::int32_t kNameBufferSize = 256;

// Upper-case hexadecimal, at least four digits.
std::string ProductText(std::uint32_t product) {
  char text[9];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(product));
  return text;
}

std::string ListEntry(int index, std::string_view name, std::uint32_t product) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) of the
  // literal + temporary form in a hardened Release build.
  std::string entry = "[";
  entry += std::to_string(index);
  entry += "] ";
  entry += name;
  entry += '(';
  entry += ProductText(product);
  entry += ')';
  return entry;
}

// The name of the device at `index` when it answers and is of the supported
// product; nothing otherwise.
std::optional<std::string> SupportedDeviceName(int index) {
  std::array<char, kNameBufferSize> name{};
  std::int32_t length = kNameBufferSize;
  std::uint32_t product = 0;
  if (Kelvus.QueryDeviceInfo(index, &product, &length, name.data(), nullptr, nullptr) != 0) return std::nullopt;
  if (product != kSupportedProduct) return std::nullopt;
  // The library's length is not to be trusted beyond the buffer we gave it.
  return std::string(name.data(), std::clamp(length, 0, kNameBufferSize));
}

}  // namespace

std::vector<TDeviceEntry> ScanDevices() {
  std::vector<TDeviceEntry> devices;
  for (int index = 0; index < kDeviceSlots; ++index) Kelvus.KELVUS_CloseDevice(index);
  const std::uint32_t mask = Kelvus.GetDevices();
  for (int index = 0; index < kDeviceSlots; ++index) {
    if (!(mask & (std::uint32_t{1} << index))) continue;
    if (auto name = SupportedDeviceName(index)) {
      std::string text = ListEntry(index, *name, kSupportedProduct);
      devices.push_back({index, std::move(*name), kSupportedProduct, std::move(text)});
    }
  }
  return devices;
}
