#pragma once
// The device library the program uses: the one --device-library names, or
// else the one chosen last (from the window too), kept in the per-user
// registry beside the ranges.

#include <optional>
#include <string>

/// REG_SZ value under RangeSettingsKey: "simulator", "sigrok" or a file.
inline constexpr const char* DeviceLibraryValue = "DeviceLibrary";

/// Why the library in use is the one it is.
enum class TLibraryReason { Default, Option, Stored, Window, StoredFailed };

struct TLibraryInUse {
  /// "simulator", "sigrok" or a library file.
  std::string Choice;
  TLibraryReason Reason = TLibraryReason::Default;
};

/// What ChooseDeviceLibrary(), ChangeDeviceLibrary() or
/// UseSimulatorInstead() left in use.
const TLibraryInUse& DeviceLibraryInUse();

/// The choice as it is stored: a library file named with a folder becomes
/// an absolute path, so that a start from another folder finds it; a bare
/// file name stays one for the dynamic linker to look up.
std::string StorableChoice(const std::string& choice);

/// Loads `given` (and stores it once it loaded), or the stored choice, or
/// keeps the linked library. The reason when the library cannot be used.
std::optional<std::string> ChooseDeviceLibrary(const std::optional<std::string>& given);

/// Why the per-user settings (the ranges, the device library) can be
/// neither read nor stored, when what stands at their file is not a regular
/// file (a FIFO, a device); nullopt otherwise. UTF-8.
std::optional<std::string> SettingsFileProblem();

/// The window's choice: loads it and stores it. The reason when it cannot
/// be loaded; the library in use is then unchanged. While no acquisition runs.
std::optional<std::string> ChangeDeviceLibrary(const std::string& choice);

/// The window's way out of a stored library that cannot be loaded: the
/// linked library, the stored choice left as it is.
void UseSimulatorInstead();

/// For a headless run: which library it uses and why, as one line for
/// standard error (UTF-8, no "tarnwick: " and no newline); empty for the
/// simulator that nothing chose.
std::string DeviceLibraryAnnouncement();

/// For the window's title: "sigrok library", the library file's name;
/// empty for the simulator.
std::string DeviceLibraryCaption();
