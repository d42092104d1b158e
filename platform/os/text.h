#pragma once
// The program's strings are 8-bit Windows-1252 (std::string of those bytes).
// They become UTF-8 only at the edges: the window, standard output and error,
// and file names handed to the file system.

#include <string>
#include <string_view>

std::string Cp1252ToUtf8(std::string_view text);
/// Characters that Windows-1252 cannot hold, and invalid UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);
