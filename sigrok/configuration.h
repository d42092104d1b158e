#pragma once
// KELVUS_SIGROK: which drivers to scan and how to set up an acquisition.
// Statements are separated by newlines or ";"; blank ones and those starting
// with "#" are skipped; a later statement overrides an earlier one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sigrok {

/// The highest rate, in samples per second per channel, that the library
/// takes, from the configuration or a session file.
inline constexpr std::uint64_t kMaxRate = 1'000'000'000;

/// A driver and its scan options, as in `demo:analog_channels=2`.
struct TScanDriver {
  std::string FName;
  std::vector<std::pair<std::string, std::string>> FOptions;
};

/// A setting of one channel group (or channel) of every device found.
struct TGroupSetting {
  std::string FGroup;
  std::string FKey;
  std::string FValue;
};

struct TConfiguration {
  /// Empty: every driver that needs no connection option.
  std::vector<TScanDriver> FDrivers;
  /// A session file to replay instead of scanning drivers.
  std::optional<std::string> FSessionFile;
  std::uint64_t FRate = 100000;
  /// The two channels to log; none: the device's first two analog channels.
  std::optional<std::array<std::string, 2>> FChannels;
  std::vector<TGroupSetting> FGroupSettings;
};

struct TConfigurationError {
  std::string FStatement;
  std::string FReason;
};

/// The configuration that `text` states, or the first statement at fault.
std::variant<TConfiguration, TConfigurationError> ParseConfiguration(std::string_view text);

}  // namespace sigrok
