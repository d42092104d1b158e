#pragma once
// The text of one registry key's file, in the style of registry export
// files: a first line "REGEDIT4", then one line per value:
//   "Name"=dword:0000000a
//   "Name"="text"
//   "Name"=hex(T):01,02,...   (any other type or size; T in hexadecimal)
// Names and texts are UTF-8 in the file and Windows-1252 in the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_MULTI_SZ = 7;

/// One value: its name, type and data as the registry holds them (REG_DWORD
/// four bytes little-endian, REG_SZ the text and a terminating zero byte).
struct TRegistryValue {
  std::string Name;
  std::uint32_t Type = REG_NONE;
  std::string Data;
};

/// The values of a key, in file order. Names compare without case.
class TRegistryValues {
 public:
  const std::vector<TRegistryValue>& Values() const { return FValues; }
  const TRegistryValue* Find(std::string_view name) const;
  /// Replaces the value of that name (keeping its place and spelling) or appends it.
  void Set(TRegistryValue value);
  /// False when there is no value of that name.
  bool Erase(std::string_view name);

 private:
  std::vector<TRegistryValue> FValues;
};

/// The values of a key file's text. nullopt when the first line is not
/// "REGEDIT4" (the key reads as missing); a line that cannot be read is left
/// out (that value reads as missing). Never fails otherwise.
std::optional<TRegistryValues> ParseRegistryFile(std::string_view text);

/// The text of a key file holding values. Raises nothing; names must hold no
/// line break or zero byte (CanStoreValueName).
std::string FormatRegistryFile(const TRegistryValues& values);

/// Whether a value name can stand on one line of a key file.
bool CanStoreValueName(std::string_view name);

/// A REG_DWORD value's data.
std::string DwordData(std::uint32_t value);
/// A REG_SZ value's data.
std::string StringData(std::string_view text);
