#include "ui/library_choice.h"

#include <sys/stat.h>

#include "device/library_loader.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/registry.h"
#include "ui/range_settings.h"

namespace {

std::optional<std::string> StoredChoice() {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, false) || !registry.ValueExists(DeviceLibraryValue)) return std::nullopt;
  try {
    return registry.ReadString(DeviceLibraryValue);
  } catch (const Exception&) {
    return std::nullopt;  // unusable: the linked library, as if none was stored
  }
}

/// Like the ranges: a choice that cannot be stored is simply not stored.
void StoreChoice(const std::string& choice) {
  TRegistry registry(KEY_READ | KEY_WRITE);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, true)) return;
  try {
    registry.WriteString(DeviceLibraryValue, choice);
  } catch (const Exception&) {
  }
}

}  // namespace

std::optional<std::string> ChooseDeviceLibrary(const std::optional<std::string>& given) {
  const std::optional<std::string> choice = given ? given : StoredChoice();
  if (!choice) return std::nullopt;
  if (auto problem = LoadDeviceLibrary(*choice)) return problem;
  if (given) StoreChoice(*given);
  return std::nullopt;
}

std::optional<std::string> SettingsFileProblem() {
  const auto file = TRegistry::KeyFile(RangeSettingsKey);
  struct stat status {};
  if (!file || stat(file->c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::nullopt;
  return "the settings file " + file->string() + " is not a regular file: the settings are neither read nor stored";
}
