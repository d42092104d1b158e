/*
 * Reads and writes the per-user settings through one registry key, opened in the constructor and
 * used by each later call. A key that did not open makes reads return none and writes do nothing,
 * and registry exceptions from reading or writing values are caught here. TStoredRanges builds on
 * this for the two range choices.
 */
#include "ui/stored_settings.h"

#include <algorithm>

#include "platform/framework/exceptions.h"

namespace {

// The range choices' names.
constexpr const char* kAD0RangeValue = "AD0Range";
constexpr const char* kAD1RangeValue = "AD1Range";

/// The window's range groups hold the eight ranges; the first is the
/// window's own default.
constexpr int kRangeItems = 8;
constexpr int kDefaultRangeItem = 1;

// Stored 12 gives 7 and stored -5 gives -1, while a value that cannot be read gives 1.
int RestoredItem(const TStoredSettings& settings, const char* name) {
  const std::optional<int> item = settings.Integer(name);
  return item ? std::clamp(*item, -1, kRangeItems - 1) : kDefaultRangeItem;
}

}  // namespace

std::optional<std::array<int, 2>> TStoredRanges::Restore() {
  const TStoredSettings settings(TStoredSettings::TAccess::Read);
  // A key that does not open gives none, which callers can tell from two default items.
  if (!settings.Opened()) return std::nullopt;
  return std::array<int, 2>{RestoredItem(settings, kAD0RangeValue), RestoredItem(settings, kAD1RangeValue)};
}

void TStoredRanges::Store(const std::array<int, 2>& items) {
  TStoredSettings settings(TStoredSettings::TAccess::Store);
  if (!settings.Opened()) return;
  settings.ReplaceInteger(kAD0RangeValue, items[0]);
  settings.ReplaceInteger(kAD1RangeValue, items[1]);
}

TStoredSettings::TStoredSettings(TAccess access)
    : FRegistry(access == TAccess::Read ? KEY_READ : KEY_READ | KEY_WRITE) {
  FRegistry.SetRootKey(HKEY_CURRENT_USER);
  // Only Store access asks for the key to be created, so reading leaves the registry as it was.
  FOpened = FRegistry.OpenKey(RangeSettingsKey, access == TAccess::Store);
}

std::optional<int> TStoredSettings::Integer(const char* name) const {
  if (!FOpened) return std::nullopt;
  try {
    return FRegistry.ReadInteger(name);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> TStoredSettings::Text(const char* name) const {
  if (!FOpened || !FRegistry.ValueExists(name)) return std::nullopt;
  try {
    return FRegistry.ReadString(name);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

void TStoredSettings::StoreInteger(const char* name, int value) {
  if (!FOpened) return;
  try {
    FRegistry.WriteInteger(name, value);
  } catch (const Exception&) {
    // Not stored: the next start reads the default.
  }
}

void TStoredSettings::ReplaceInteger(const char* name, int value) {
  if (!FOpened) return;
  // Deleting first means a failed write leaves no outdated choice behind; the next Restore() then
  // gives item 1.
  FRegistry.DeleteValue(name);
  StoreInteger(name, value);
}

// Unlike ReplaceInteger(), this does not delete the earlier value before writing.
void TStoredSettings::StoreText(const char* name, const std::string& text) {
  if (!FOpened) return;
  try {
    FRegistry.WriteString(name, text);
  } catch (const Exception&) {
  }
}
