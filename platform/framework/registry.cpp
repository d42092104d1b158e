/*
 * Maps registry keys to small text files and reads or rewrites a whole file for each value
 * operation. OpenKey() checks the path, creates the file if asked, and only then records the file,
 * path and rights that the other methods depend on. Reads go through Load() and a lookup; writes
 * load all values, change one and save the set. No values are kept in the object between calls, so
 * only the open key's state has to stay consistent.
 */
#include "platform/framework/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "platform/framework/exceptions.h"
#include "platform/os/syscalls.h"
#include "platform/os/text.h"
#include "platform/os/whole_files.h"

namespace {

// A key file is a handful of lines; anything far larger is not one of ours.
constexpr std::size_t MaxKeyFileSize = 1 << 20;

// Folds ASCII letters only, so the result does not depend on the locale and bytes above 0x7F must
// match exactly.
bool SameText(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// The parts of a key path ("\Software\A\B\" -> Software, A, B): one leading
/// and one trailing "\" allowed, no empty part, no part that could step out of
/// the configuration folder. nullopt when the key has no file.
std::optional<std::vector<std::string>> KeyParts(std::string_view key) {
  // Only one separator is removed at each end; a second one leaves an empty part, which is refused
  // below.
  if (key.starts_with('\\')) key.remove_prefix(1);
  if (key.ends_with('\\')) key.remove_suffix(1);
  std::vector<std::string> parts;
  while (true) {
    const std::size_t slash = key.find('\\');
    const std::string_view part = key.substr(0, slash);
    // The explicit length 2 keeps the zero byte in the searched set; a plain literal would end
    // before it.
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    key.remove_prefix(slash + 1);
  }
  // "Software" alone has no file: at least one part must follow it to name one.
  if (parts.size() < 2 || !SameText(parts.front(), "Software")) return std::nullopt;
  return parts;
}

std::string JoinKey(const std::vector<std::string>& parts) {
  std::string key;
  for (const std::string& part : parts) {
    if (!key.empty()) key += '\\';
    key += part;
  }
  return key;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file) {
  return ReadWholeFile(file.string(), MaxKeyFileSize);
}

/// Replaces file with text at once: a reader sees the old file or the new.
bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
  return ReplaceWholeFile(file.string(), text, 0600);
}

/// Whether a new key file may take the place of what is at `file`: nothing,
/// or a regular file. A FIFO or a device put there is left alone.
bool MayReplace(const std::filesystem::path& file) {
  // stat() follows links, so a link to a regular file counts as a regular file.
  struct stat status {};
  return SysCalls().stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

/// Creates the missing folders from the configuration folder down to
/// `folder`, private to the user.
bool MakeFolders(const std::filesystem::path& folder) {
  struct stat status {};
  if (SysCalls().stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
  // Ends the recursion at the root or at the top of a relative path, where no parent is left to
  // create.
  if (!folder.has_relative_path() || folder.parent_path() == folder) return false;
  if (!MakeFolders(folder.parent_path())) return false;
  // EEXIST counts as success because another process may create the folder between the stat() and
  // this call.
  return SysCalls().mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool FolderWritable(const std::filesystem::path& folder) {
  // Replacing a file creates and renames entries in its folder, so the folder's rights matter
  // here, checked for the effective user.
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // The entry's strings point into this buffer; the return below copies the folder before the
  // buffer goes.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return {};
}

}  // namespace

TRegistry::TRegistry(std::uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY rootKey) {
  // The open path belongs to the old root, so it cannot stay open under the new one.
  CloseKey();
  FRootKey = rootKey;
}

std::filesystem::path TRegistry::ConfigurationFolder() {
  // Relative values are ignored, as the base directory rules ask.
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] == '/') return configHome;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".config";
}

std::optional<std::filesystem::path> TRegistry::KeyFile(const std::string& key) {
  const auto parts = KeyParts(key);
  if (!parts) return std::nullopt;
  std::filesystem::path file = ConfigurationFolder();
  if (file.empty()) return std::nullopt;
  // The first part, "Software", gets no folder. For Software\A\B the loop adds folder A and the
  // last part becomes B.reg; for Software\B the loop adds nothing.
  for (std::size_t i = 1; i + 1 < parts->size(); ++i) file /= Cp1252ToUtf8((*parts)[i]);
  // Appended as text, so a dot in the key's name survives: B.1 becomes B.1.reg.
  file /= Cp1252ToUtf8(parts->back()) + ".reg";
  return file;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  // Must be built before CloseKey() clears FCurrentPath. With Software\A open, the key B\C becomes
  // Software\A\B\C.
  std::string fullKey = key;
  if (!key.starts_with('\\') && KeyOpen()) fullKey = FCurrentPath + "\\" + key;
  // From here on a failure leaves no key open, not even the earlier one.
  CloseKey();
  if (FRootKey != HKEY_CURRENT_USER) return false;
  const auto parts = KeyParts(fullKey);
  const auto file = KeyFile(fullKey);
  if (!parts || !file) return false;
  const auto text = ReadSmallFile(*file);
  const bool exists = text && ParseRegistryFile(*text);
  if (!exists) {
    if (!canCreate || !MayReplace(*file)) return false;
    if (!MakeFolders(file->parent_path()) || !ReplaceFile(*file, FormatRegistryFile({}))) return false;
  }
  if ((FAccess & KEY_SET_VALUE) != 0 && !FolderWritable(file->parent_path())) return false;
  // The state is set only after every check has passed, so KeyOpen() never holds for a key that
  // was refused.
  FFile = *file;
  FCurrentPath = JoinKey(*parts);
  // The rights are fixed at opening; later operations test this copy, not FAccess.
  FOpenAccess = FAccess;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const std::uint32_t access = FAccess;
  // Lowered just for the OpenKey() call, which copies it to FOpenAccess. The key stays read-only
  // after FAccess is put back.
  FAccess = KEY_READ;
  const bool opened = OpenKey(key, false);
  FAccess = access;
  return opened;
}

void TRegistry::CloseKey() {
  FFile.reset();
  FCurrentPath.clear();
  FOpenAccess = 0;
}

std::optional<TRegistryValues> TRegistry::Load() const {
  if (!FFile) return std::nullopt;
  const auto text = ReadSmallFile(*FFile);
  if (!text) return std::nullopt;
  return ParseRegistryFile(*text);
}

bool TRegistry::Save(const TRegistryValues& values) const {
  return FFile && ReplaceFile(*FFile, FormatRegistryFile(values));
}

TRegistryValues TRegistry::ValuesToRead(const std::string& name) const {
  // Missing read rights and a failed load end in the same exception. KEY_WRITE (0x20006) lacks the
  // KEY_QUERY_VALUE bit, so a key opened with it cannot be read.
  auto values = (FOpenAccess & KEY_QUERY_VALUE) != 0 ? Load() : std::nullopt;
  if (!values) throw ERegistryException("Failed to get data for '" + name + "'");
  return std::move(*values);
}

bool TRegistry::ValueExists(const std::string& name) const {
  const auto values = (FOpenAccess & KEY_QUERY_VALUE) != 0 ? Load() : std::nullopt;
  return values && values->Find(name) != nullptr;
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const {
  const TRegistryValues values = ValuesToRead(name);
  const TRegistryValue* value = values.Find(name);
  // The size is tested before the type, so a long text raises the first message, not the one about
  // its type.
  if (value == nullptr || value->Data.size() > 4) throw ERegistryException("Failed to get data for '" + name + "'");
  if (value->Type != REG_DWORD) throw ERegistryException("Invalid data type for '" + name + "'");
  std::uint32_t number = 0;
  // The data is little-endian, so the last byte goes in first. Bytes 2C 01 give 0x01, then 0x012C,
  // which is 300; empty data gives 0.
  for (std::size_t i = value->Data.size(); i-- > 0;) number = number << 8 | static_cast<unsigned char>(value->Data[i]);
  return static_cast<std::int32_t>(number);
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  if ((FOpenAccess & KEY_SET_VALUE) == 0 || !CanStoreValueName(name)) {
    throw ERegistryException("Failed to set data for '" + name + "'");
  }
  // The file is replaced whole, so its other values must be loaded first to survive the write.
  TRegistryValues values = Load().value_or(TRegistryValues{});
  values.Set({name, REG_DWORD, DwordData(static_cast<std::uint32_t>(value))});
  if (!Save(values)) throw ERegistryException("Failed to set data for '" + name + "'");
}

std::string TRegistry::ReadString(const std::string& name) const {
  const TRegistryValues values = ValuesToRead(name);
  const TRegistryValue* value = values.Find(name);
  if (value == nullptr) throw ERegistryException("Failed to get data for '" + name + "'");
  if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ) {
    throw ERegistryException("Invalid data type for '" + name + "'");
  }
  // Cuts at the first zero byte; data without one is returned whole.
  return value->Data.substr(0, value->Data.find('\0'));
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if ((FOpenAccess & KEY_SET_VALUE) == 0 || !CanStoreValueName(name)) {
    throw ERegistryException("Failed to set data for '" + name + "'");
  }
  TRegistryValues values = Load().value_or(TRegistryValues{});
  // StringData() adds the closing zero byte that ReadString() cuts off again.
  values.Set({name, REG_SZ, StringData(value)});
  if (!Save(values)) throw ERegistryException("Failed to set data for '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name) {
  if ((FOpenAccess & KEY_SET_VALUE) == 0) return false;
  auto values = Load();
  // A value that is not there returns false without rewriting the file.
  if (!values || !values->Erase(name)) return false;
  return Save(*values);
}
