#pragma once
// The secret of --serve-token: read from its file, compared with what a
// request carries in a time that does not tell how much of it matched.

#include <string>
#include <string_view>

/// The file's first line without its line end and trailing blanks. Throws
/// std::runtime_error (with the reason) when the file cannot be read or the
/// secret is empty.
std::string ReadServeToken(const std::string& fileName);

/// Whether `given` is `secret`, in time that depends on secret's length only.
bool SameSecret(std::string_view given, std::string_view secret) noexcept;
