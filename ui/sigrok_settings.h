#pragma once
// The sigrok library's settings as the window edits them: the drivers to
// scan with their options, the rate and the two channels. They reach the
// library as the text of KELVUS_SIGROK, which the program sets for itself
// from the stored settings, unless the user's own KELVUS_SIGROK wins.

#include <optional>
#include <string>
#include <string_view>

/// REG_SZ value under RangeSettingsKey: the KELVUS_SIGROK text the window
/// stored ("driver demo:analog_channels=2; rate 1000").
inline constexpr const char* SigrokSettingsValue = "SigrokSettings";

struct TSigrokSettings {
  /// Drivers with their options, separated by spaces; empty for every
  /// driver that needs no connection option.
  std::string Drivers;
  /// Records per second; empty for the library's default.
  std::string Rate;
  /// Both empty for the device's first two analog channels.
  std::string Channel0;
  std::string Channel1;
};

/// The KELVUS_SIGROK text of the settings: a "driver" statement a driver,
/// then "rate" and "channels" where given, joined by "; ".
std::string SigrokSettingsText(const TSigrokSettings& settings);
/// The settings a text of SigrokSettingsText() states; other statements
/// are not the window's and are left out.
TSigrokSettings SigrokSettingsOf(std::string_view text);
/// Why the settings cannot be used (a rate that is not a whole number from
/// 1 to 1000000000, one channel without the other, a driver without a name
/// or with an option not written KEY=VALUE), or none.
std::optional<std::string> SigrokSettingsProblem(const TSigrokSettings& settings);

/// Notes KELVUS_SIGROK as the program was started with it. Once, at start,
/// before ApplySigrokSettings().
void NoteSigrokEnvironment();
/// KELVUS_SIGROK as the program was started with it, if set.
const std::optional<std::string>& SigrokEnvironment();

std::optional<std::string> StoredSigrokSettings();
/// Like the ranges: settings that cannot be stored are simply not stored.
void StoreSigrokSettings(const std::string& text);
/// Gives the sigrok library `text` (through the program's own
/// KELVUS_SIGROK), unless the user's KELVUS_SIGROK wins. Main thread, while
/// no acquisition runs.
void ApplySigrokSettings(const std::string& text);
