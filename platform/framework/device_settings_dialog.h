#pragma once
// The device settings dialog as the program sees it: which device library
// to use, and what the sigrok library scans and how it acquires. A backend
// with a screen shows it (TBackend::EditDeviceSettings); the program checks
// and applies what the operator chose.

#include <functional>
#include <optional>
#include <string>

/// The dialog's fields. Texts are UTF-8 as typed (a file name, options).
struct TDeviceSettingsFields {
  enum TLibrary { Simulator, Sigrok, File };
  TLibrary Library = Simulator;
  /// The library file, for File.
  std::string LibraryFile;
  /// The sigrok library's drivers with their options, separated by spaces
  /// ("demo:analog_channels=2 rigol-ds:conn=tcp-raw/10.0.0.5/5555"); empty
  /// for every driver that needs no connection option.
  std::string Drivers;
  /// Records per second, as typed.
  std::string Rate;
  /// The two channels to log, by the device's names; both empty for its
  /// first two analog channels.
  std::string Channel0;
  std::string Channel1;
};

struct TDeviceSettingsRequest {
  TDeviceSettingsFields Fields;
  /// Set when KELVUS_SIGROK is set: it wins over the sigrok fields, which
  /// the dialog then shows as its text, and does not let the operator edit.
  std::optional<std::string> SigrokEnvironment;
  /// Applies the fields when the operator presses OK: the reason they
  /// cannot be used (the dialog then stays open and shows it), or none.
  std::function<std::optional<std::string>(const TDeviceSettingsFields&)> Apply;
};
