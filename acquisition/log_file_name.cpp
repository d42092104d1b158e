#include "acquisition/log_file_name.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/os/text.h"

std::string TimestampedLogFileName(const SYSTEMTIME& time) {
  char name[64];
  std::snprintf(name, sizeof name, "Log %.4d%.2d%.2d_%.2d%.2d%.2d.csv", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  return name;
}

namespace {

/// Where a split log's file number goes in `name`: before its extension.
std::size_t NumberPosition(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.find_last_of('.');
  // A dot that starts the name (".csv") or lies in a folder is no extension's.
  return dot == std::string::npos || dot <= base ? name.size() : dot;
}

/// The number n >= 2 that `entry` carries as file n of the split log
/// `stem` + "-NNNN" + `extension`; 0 when it is no such file.
int SeriesNumber(const std::string& entry, const std::string& stem, const std::string& extension) {
  if (entry.size() < stem.size() + 5 + extension.size() || !entry.starts_with(stem) || !entry.ends_with(extension))
    return 0;
  const std::string digits = entry.substr(stem.size() + 1, entry.size() - stem.size() - 1 - extension.size());
  if (entry[stem.size()] != '-' || digits.size() < 4 || digits.size() > 9) return 0;
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int number = std::stoi(digits);
  return number >= 2 && NumberedLogFileName(stem + extension, number) == entry ? number : 0;
}

}  // namespace

std::string NumberedLogFileName(const std::string& name, int number) {
  char counter[24];
  std::snprintf(counter, sizeof counter, "-%.4d", number);
  const std::size_t at = NumberPosition(name);
  return name.substr(0, at) + counter + name.substr(at);
}

std::string ExistingSeriesFile(const std::string& name) {
  namespace fs = std::filesystem;
  const std::size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = name.substr(folder.size());
  const std::size_t at = NumberPosition(base);
  const std::string stem = base.substr(0, at), extension = base.substr(at);
  int lowest = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : Cp1252ToUtf8(folder), error)) {
    if (!entry.is_regular_file(error)) continue;  // a folder of that name holds no records
    const int number = SeriesNumber(Utf8ToCp1252(entry.path().filename().string()), stem, extension);
    if (number != 0 && (lowest == 0 || number < lowest)) lowest = number;
  }
  return lowest == 0 ? std::string() : NumberedLogFileName(name, lowest);
}

namespace {

bool Exists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(Cp1252ToUtf8(name), error);
}

}  // namespace

std::string FreeTimestampedLogFileName(const SYSTEMTIME& time, int number) {
  const std::string name = TimestampedLogFileName(time);
  if (!Exists(name)) return name;
  for (int next = std::max(number, 2);; ++next) {
    std::string numbered = NumberedLogFileName(name, next);
    if (!Exists(numbered)) return numbered;
  }
}
