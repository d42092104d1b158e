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

std::string NumberedLogFileName(const std::string& name, int number) {
  char counter[24];
  std::snprintf(counter, sizeof counter, "-%.4d", number);
  const std::size_t slash = name.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.find_last_of('.');
  // A dot that starts the name (".csv") or lies in a folder is no extension's.
  if (dot == std::string::npos || dot <= base) dot = name.size();
  return name.substr(0, dot) + counter + name.substr(dot);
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
