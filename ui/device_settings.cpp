/*
 * Translates between the dialog's fields and the settings in use. CurrentDeviceSettings() fills
 * the fields from the library in use and the stored sigrok text; ApplyDeviceSettings() goes the
 * other way. Applying runs its checks and the library load first and stores the sigrok settings
 * last, so an early return leaves those as they were.
 */
#include "ui/device_settings.h"

#include "device/library_loader.h"
#include "ui/library_choice.h"
#include "ui/sigrok_settings.h"

namespace {

TSigrokSettings SigrokFields(const TDeviceSettingsFields& fields) {
  return {fields.Drivers, fields.Rate, fields.Channel0, fields.Channel1};
}

/// The library choice the fields make, or the reason there is none.
std::optional<std::string> LibraryChoice(const TDeviceSettingsFields& fields, std::string& choice) {
  switch (fields.Library) {
    case TDeviceSettingsFields::Simulator: choice = kSimulatorLibrary; break;
    case TDeviceSettingsFields::Sigrok: choice = kSigrokLibrary; break;
    // With "./" in front, a file called like a keyword holds a slash, so StorableChoice() makes it
    // an absolute path instead of taking it for the keyword.
    case TDeviceSettingsFields::File:
      if (fields.LibraryFile.empty()) return "choose a library file";
      // A file named like a library choice is a file all the same.
      choice = fields.LibraryFile == kSimulatorLibrary || fields.LibraryFile == kSigrokLibrary
                   ? "./" + fields.LibraryFile
                   : fields.LibraryFile;
      break;
  }
  return std::nullopt;
}

}  // namespace

TDeviceSettingsFields CurrentDeviceSettings() {
  TDeviceSettingsFields fields;
  const std::string& choice = DeviceLibraryInUse().Choice;
  if (choice == kSigrokLibrary) {
    fields.Library = TDeviceSettingsFields::Sigrok;
  } else if (choice != kSimulatorLibrary) {
    // A choice that is neither keyword is a file's name or path.
    fields.Library = TDeviceSettingsFields::File;
    fields.LibraryFile = choice;
  }
  const TSigrokSettings sigrok = SigrokSettingsOf(StoredSigrokSettings().value_or(""));
  fields.Drivers = sigrok.Drivers;
  fields.Rate = sigrok.Rate;
  fields.Channel0 = sigrok.Channel0;
  fields.Channel1 = sigrok.Channel1;
  return fields;
}

std::optional<std::string> ApplyDeviceSettings(const TDeviceSettingsFields& fields) {
  const TSigrokSettings sigrok = SigrokFields(fields);
  // KELVUS_SIGROK wins: the fields are only shown then, and kept as stored.
  const bool ownSigrok = !SigrokEnvironment();
  if (ownSigrok) {
    if (auto problem = SigrokSettingsProblem(sigrok)) return "sigrok library: " + *problem;
  }
  std::string choice;
  if (auto problem = LibraryChoice(fields, choice)) return problem;
  // Stores the choice itself once the load succeeds; on failure the sigrok text below is neither
  // stored nor applied.
  if (auto problem = ChangeDeviceLibrary(choice)) return problem;
  if (ownSigrok) {
    const std::string text = SigrokSettingsText(sigrok);
    StoreSigrokSettings(text);
    ApplySigrokSettings(text);
  }
  return std::nullopt;
}
