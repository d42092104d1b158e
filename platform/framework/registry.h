#pragma once
// TRegistry: the per-user registry, one text file per key under the user's
// configuration folder. HKEY_CURRENT_USER key "Software\A\B\" is the file
// ${XDG_CONFIG_HOME:-$HOME/.config}/A/B.reg (registry_file.h has its text).
// Every operation reads the file afresh; every change replaces it whole and
// atomically (a temporary file renamed over it), so a reader never sees half
// a file. An unreadable or damaged file reads as a missing key or value.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/framework/classes.h"
#include "platform/framework/registry_file.h"

using HKEY = std::uint32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

/// Contract: one object per use on one thread; the key is opened and closed
/// within that use.
class TRegistry : public TObject {
 public:
  explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
  ~TRegistry() override;

  /// Closes any open key.
  void SetRootKey(HKEY rootKey);

  /// Opens the key with the object's access rights; a key that starts with
  /// "\" is taken from the root, any other from the open key (if one is
  /// open). With canCreate a missing key is created. False when the key does
  /// not exist and is not created, cannot be created, or cannot be opened
  /// with the rights asked for (writing needs a writable folder). Only keys
  /// under HKEY_CURRENT_USER\Software exist; names holding ".", "..", "/",
  /// empty parts or zero bytes are refused, so a key never leaves the
  /// configuration folder.
  bool OpenKey(const std::string& key, bool canCreate);
  /// Opens an existing key for reading only.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool KeyOpen() const { return FFile.has_value(); }
  /// The open key's path from the root, without leading or trailing "\".
  const std::string& CurrentPath() const { return FCurrentPath; }

  bool ValueExists(const std::string& name) const;
  /// A REG_DWORD as signed. Raises ERegistryException when no key is open,
  /// the value is missing, longer than 4 bytes or of another type.
  std::int32_t ReadInteger(const std::string& name) const;
  /// Raises ERegistryException when the value cannot be written.
  void WriteInteger(const std::string& name, std::int32_t value);
  // Texts complete the store's value types; the program itself stores integers.
  /// A REG_SZ or REG_EXPAND_SZ. Raises ERegistryException as ReadInteger.
  std::string ReadString(const std::string& name) const;
  void WriteString(const std::string& name, const std::string& value);
  /// False when the value is missing or cannot be deleted; raises nothing.
  bool DeleteValue(const std::string& name);

  /// The file of a key under HKEY_CURRENT_USER ("Software\A\B" ->
  /// <configuration folder>/A/B.reg); nullopt for a key that has none.
  static std::optional<std::filesystem::path> KeyFile(const std::string& key);
  /// ${XDG_CONFIG_HOME:-$HOME/.config}; empty when neither gives an absolute folder.
  static std::filesystem::path ConfigurationFolder();

 private:
  std::optional<TRegistryValues> Load() const;
  bool Save(const TRegistryValues& values) const;
  /// The open key's values for reading name; raises when none can be read.
  TRegistryValues ValuesToRead(const std::string& name) const;

  HKEY FRootKey = HKEY_CURRENT_USER;
  std::uint32_t FAccess;
  std::uint32_t FOpenAccess = 0;
  std::optional<std::filesystem::path> FFile;
  std::string FCurrentPath;
};
