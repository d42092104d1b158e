#pragma once
// The per-user settings, values of one key of the per-user registry: the
// range choices, the device library, the sigrok library's settings and the
// live chart's. The window and the headless run read and store them here
// alone. Failures are never reported: a value that cannot be read reads as
// none, and one that cannot be stored is simply not stored.

#include <array>
#include <optional>
#include <string>

#include "platform/framework/registry.h"

/// The settings' key, under HKEY_CURRENT_USER.
inline constexpr const char* RangeSettingsKey = "Software\\Orvanne\\Tarnwick\\";

/// The stored range choices: REG_DWORD values AD0Range and AD1Range, the
/// selected item indexes (-1 for none).
struct TStoredRanges {
  /// Each item as stored, bounded to -1..7 (below -1: none; past the last
  /// item: the last); a missing or unusable value gives item 1. None when
  /// the key is missing. Writes nothing, creates no key.
  static std::optional<std::array<int, 2>> Restore();
  /// Stores both items, AD0Range first.
  static void Store(const std::array<int, 2>& items);
};

class TStoredSettings {
 public:
  enum class TAccess {
    Read,  // opens the key as it stands; creates nothing
    Store  // also creates the key when needed
  };

  explicit TStoredSettings(TAccess access);
  TStoredSettings(const TStoredSettings&) = delete;
  TStoredSettings& operator=(const TStoredSettings&) = delete;

  /// Whether the key is open.
  bool Opened() const { return FOpened; }
  /// The value `name`; none when it is missing or unusable.
  std::optional<int> Integer(const char* name) const;
  std::optional<std::string> Text(const char* name) const;
  /// Store access only; each write tried on its own.
  void StoreInteger(const char* name, int value);
  /// Deletes the value, then writes it: one that cannot be written is gone.
  void ReplaceInteger(const char* name, int value);
  void StoreText(const char* name, const std::string& text);

 private:
  TRegistry FRegistry;
  bool FOpened = false;
};
