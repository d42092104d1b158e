#pragma once
// The device settings dialog's fields and what they change: the device
// library (loaded at once and stored beside the ranges) and the sigrok
// library's settings (stored, and given to the library unless the user's
// KELVUS_SIGROK wins).

#include <optional>
#include <string>

#include "platform/framework/device_settings_dialog.h"

/// The fields the dialog opens with: the library in use and the stored
/// sigrok settings.
TDeviceSettingsFields CurrentDeviceSettings();

/// Checks the fields, loads the library they choose and stores both; the
/// reason when they cannot be used (nothing is changed then). While no
/// acquisition runs.
std::optional<std::string> ApplyDeviceSettings(const TDeviceSettingsFields& fields);
