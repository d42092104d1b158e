#pragma once
// The device library the program uses: the one --device-library names, or
// else the one chosen last, kept in the per-user registry beside the ranges.

#include <optional>
#include <string>

/// REG_SZ value under RangeSettingsKey: "simulator", "sigrok" or a file.
inline constexpr const char* DeviceLibraryValue = "DeviceLibrary";

/// Loads `given` (and stores it once it loaded), or the stored choice, or
/// keeps the linked library. The reason when the library cannot be used.
std::optional<std::string> ChooseDeviceLibrary(const std::optional<std::string>& given);

/// Why the per-user settings (the ranges, the device library) can be
/// neither read nor stored, when what stands at their file is not a regular
/// file (a FIFO, a device); nullopt otherwise. UTF-8.
std::optional<std::string> SettingsFileProblem();
