/*
 * Reads and writes single text values under RangeSettingsKey for the current user; an exception
 * from the read or write itself becomes no value or nothing stored.
 */
#include "ui/stored_text.h"

#include "platform/framework/exceptions.h"
#include "platform/framework/registry.h"
#include "ui/range_settings.h"

std::optional<std::string> ReadStoredText(const char* name) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  // Opens without creating the key, and asks ValueExists first so that a missing value never
  // reaches ReadString.
  if (!registry.OpenKey(RangeSettingsKey, false) || !registry.ValueExists(name)) return std::nullopt;
  try {
    return registry.ReadString(name);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

void StoreText(const char* name, const std::string& text) {
  TRegistry registry(KEY_READ | KEY_WRITE);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, true)) return;
  try {
    registry.WriteString(name, text);
  } catch (const Exception&) {
  }
}
