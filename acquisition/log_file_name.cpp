#include "acquisition/log_file_name.h"

#include <cstdio>

std::string TimestampedLogFileName(const SYSTEMTIME& time) {
  char name[64];
  std::snprintf(name, sizeof name, "Log %.4d%.2d%.2d_%.2d%.2d%.2d.csv", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond);
  return name;
}
