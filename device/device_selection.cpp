#include "device/device_selection.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_library.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/stdctrls.h"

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
  return "[" + std::to_string(index) + "] " + std::string(name) + "(" + ProductText(product) + ")";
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

void ScanDevices(TComboBox& combo, std::int32_t& deviceIndex) {
  deviceIndex = -1;
  combo.Items().Clear();
  for (int index = 0; index < kDeviceSlots; ++index) Kelvus.KELVUS_CloseDevice(index);
  const std::uint32_t mask = Kelvus.GetDevices();
  for (int index = 0; index < kDeviceSlots; ++index) {
    if (!(mask & (std::uint32_t{1} << index))) continue;
    if (const auto name = SupportedDeviceName(index)) combo.Items().Add(ListEntry(index, *name, kSupportedProduct));
  }
  if (combo.Items().Count() == 0) return;
  combo.SetItemIndex(0);  // raises no change event, so apply it here
  ApplyDeviceSelection(combo, deviceIndex);
}

void ApplyDeviceSelection(const TComboBox& combo, std::int32_t& deviceIndex) {
  deviceIndex = -1;
  if (combo.ItemIndex() < 0) return;
  // Every entry is "[index] name(product)": the index stands before the
  // first "]", whatever the name holds.
  const std::string& entry = combo.Items()[combo.ItemIndex()];
  const std::string_view rest = std::string_view(entry).substr(std::min<std::size_t>(1, entry.size()));
  const std::string_view digits = rest.substr(0, rest.find(']'));
  std::int32_t index = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
    throw Exception("'" + std::string(digits) + "' is not a valid integer value");
  deviceIndex = index;
}
