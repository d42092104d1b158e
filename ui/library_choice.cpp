/*
 * Keeps which device library is in use and why, in one static that the functions here share.
 * ChooseDeviceLibrary() settles it from the option or the stored choice, ChangeDeviceLibrary()
 * replaces it, and both store a choice only after it has loaded. The announcement and the caption
 * are worded from that same state, so they follow whichever call last set it.
 */
#include "ui/library_choice.h"

#include <sys/stat.h>
#include <filesystem>

#include "device/library_loader.h"
#include "platform/framework/registry.h"
#include "ui/sigrok_settings.h"
#include "ui/stored_settings.h"

namespace {

TLibraryInUse& InUse() {
  static TLibraryInUse inUse{kSimulatorLibrary, TLibraryReason::Default};
  return inUse;
}

/// None, or unusable: the linked library.
std::optional<std::string> StoredChoice() {
  return TStoredSettings(TStoredSettings::TAccess::Read).Text(DeviceLibraryValue);
}

void StoreChoice(const std::string& choice) {
  TStoredSettings(TStoredSettings::TAccess::Store).StoreText(DeviceLibraryValue, choice);
}

std::string SigrokSettingsSource() {
  if (SigrokEnvironment()) return "its settings from KELVUS_SIGROK";
  if (auto stored = StoredSigrokSettings(); stored && !stored->empty())
    return "its settings stored with it: " + *stored;
  return "libsigrok's default drivers";
}

}  // namespace

const TLibraryInUse& DeviceLibraryInUse() { return InUse(); }

// Keywords and names without a slash stay as written; a path is made absolute, so from /home/u
// "../lib/x.so" becomes "/home/lib/x.so".
std::string StorableChoice(const std::string& choice) {
  if (choice == kSimulatorLibrary || choice == kSigrokLibrary || choice.find('/') == std::string::npos) return choice;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(choice, error);
  return error ? choice : absolute.lexically_normal().string();
}

std::optional<std::string> ChooseDeviceLibrary(const std::optional<std::string>& given) {
  const std::optional<std::string> choice = given ? given : StoredChoice();
  // With neither an option nor a stored choice nothing is loaded, and the state stays as it was.
  if (!choice) return std::nullopt;
  if (auto stored = StoredSigrokSettings()) ApplySigrokSettings(*stored);
  // Loaded as written, so that a failure names it so; stored to be found
  // from any folder.
  const std::string storable = StorableChoice(*choice);
  if (auto problem = LoadDeviceLibrary(*choice)) {
    // The failed choice is recorded with its reason but not stored, so a mistyped option leaves
    // the stored one intact.
    InUse() = {storable, given ? TLibraryReason::Option : TLibraryReason::StoredFailed};
    return problem;
  }
  if (given) StoreChoice(storable);
  InUse() = {storable, given ? TLibraryReason::Option : TLibraryReason::Stored};
  return std::nullopt;
}

std::optional<std::string> SettingsFileProblem() {
  const auto file = TRegistry::KeyFile(RangeSettingsKey);
  struct stat status {};
  // A file that does not exist yet makes stat() fail and counts as no problem.
  if (!file || stat(file->c_str(), &status) != 0 || S_ISREG(status.st_mode)) return std::nullopt;
  return "the settings file " + file->string() + " is not a regular file: the settings are neither read nor stored";
}

std::optional<std::string> ChangeDeviceLibrary(const std::string& choice) {
  const std::string storable = StorableChoice(choice);
  // Unlike in ChooseDeviceLibrary(), a failed load leaves the recorded choice and reason
  // untouched.
  if (auto problem = LoadDeviceLibrary(storable)) return problem;
  StoreChoice(storable);
  InUse() = {storable, TLibraryReason::Window};
  return std::nullopt;
}

void UseSimulatorInstead() {
  LoadDeviceLibrary(kSimulatorLibrary);
  // Reason stays, and the stored choice is not touched, so a later run can try it again.
  InUse().Choice = kSimulatorLibrary;
}

std::string DeviceLibraryAnnouncement() {
  const TLibraryInUse& inUse = InUse();
  if (inUse.Choice == kSimulatorLibrary) return {};
  std::string line = "using the device library " + inUse.Choice;
  if (inUse.Reason == TLibraryReason::Option) {
    line += ", as --device-library says";
  } else {
    line += ", the choice stored beside the ranges (--device-library simulator goes back to the simulated device)";
  }
  if (inUse.Choice == kSigrokLibrary) line += "; " + SigrokSettingsSource();
  return line;
}

std::string DeviceLibraryCaption() {
  const std::string& choice = InUse().Choice;
  if (choice == kSimulatorLibrary) return {};
  if (choice == kSigrokLibrary) return "sigrok library";
  // "/opt/lib/x.so" shows as "x.so".
  return std::filesystem::path(choice).filename().string();
}
