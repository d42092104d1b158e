/*
 * Splits a single clock reading into local calendar fields, so the milliseconds belong to the same
 * second as the rest.
 */
#include "platform/os/time.h"

#include <ctime>

void GetLocalTime(SYSTEMTIME* time) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
  time->wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  time->wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  time->wDay = static_cast<std::uint16_t>(local.tm_mday);
  time->wHour = static_cast<std::uint16_t>(local.tm_hour);
  time->wMinute = static_cast<std::uint16_t>(local.tm_min);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  time->wSecond = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // Truncated, so 999999999 ns gives 999, never 1000.
  time->wMilliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
}
