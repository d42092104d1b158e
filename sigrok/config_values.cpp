/*
 * Looks up a libsigrok configuration key by name and converts text to the GVariant type that the
 * key's datatype calls for. The readers return an empty optional for text they refuse, MakeVariant
 * turns that into a null pointer, and MakeConfigValue into an empty result, so a caller sees one
 * kind of failure for an unknown key and a bad value.
 */
#include "sigrok/config_values.h"

#include <libsigrok/libsigrok.h>

#include <cerrno>
#include <cstdlib>

namespace sigrok {

namespace {

std::optional<double> ReadDouble(const std::string& text) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ReadUnsigned(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  // Base 0 takes the base from the prefix: 0x10 is 16 and 010 is 8.
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0) return std::nullopt;
  return value;
}

// The words are matched exactly, in lower case.
std::optional<bool> ReadBool(const std::string& text) {
  if (text == "1" || text == "on" || text == "true" || text == "yes") return true;
  if (text == "0" || text == "off" || text == "false" || text == "no") return false;
  return std::nullopt;
}

GVariant* MakeVariant(int datatype, const std::string& text) {
  switch (datatype) {
    case SR_T_STRING:  // GLib's strings are UTF-8, without a NUL inside
      // Given the length, the check also fails on a NUL byte, where c_str() would have cut the
      // text short.
      if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return nullptr;
      return g_variant_new_string(text.c_str());
    case SR_T_FLOAT:
      if (auto v = ReadDouble(text)) return g_variant_new_double(*v);
      return nullptr;
    case SR_T_UINT64:
      if (auto v = ReadUnsigned(text)) return g_variant_new_uint64(*v);
      return nullptr;
    case SR_T_INT32:
      // Checked against the 32-bit limit before the cast, which could otherwise change the value.
      if (auto v = ReadUnsigned(text); v && *v <= G_MAXINT32) return g_variant_new_int32(static_cast<gint32>(*v));
      return nullptr;
    case SR_T_BOOL:
      if (auto v = ReadBool(text)) return g_variant_new_boolean(*v);
      return nullptr;
    default: return nullptr;  // no text form here
  }
}

}  // namespace

std::optional<TConfigValue> MakeConfigValue(const std::string& key, const std::string& value) {
  const sr_key_info* info = sr_key_info_name_get(SR_KEY_CONFIG, key.c_str());
  if (!info) return std::nullopt;
  GVariant* data = MakeVariant(info->datatype, value);
  if (!data) return std::nullopt;
  return TConfigValue{info->key, data};
}

}  // namespace sigrok
