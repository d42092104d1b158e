#pragma once
// Text values stored beside the range choices (the device library, the
// sigrok library's settings). As with the ranges, failures are never
// reported: a value that cannot be read reads as none, and one that cannot
// be stored is simply not stored.

#include <optional>
#include <string>

/// The stored text of value `name`; none when it is missing or unusable.
std::optional<std::string> ReadStoredText(const char* name);

/// Stores `text` as value `name`, creating the key when needed.
void StoreText(const char* name, const std::string& text);
