#pragma once
// Configuration values written as text (`amplitude=0`, `samplerate=1000`)
// turned into the GVariant that libsigrok expects for the key.

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sigrok {

struct TConfigValue {
  std::uint32_t FKey;
  GVariant* FData;  // floating reference, as libsigrok takes it
};

/// The key named `key` with `value` in its type, or none when libsigrok
/// knows no such key or the text is no value of its type.
std::optional<TConfigValue> MakeConfigValue(const std::string& key, const std::string& value);

}  // namespace sigrok
