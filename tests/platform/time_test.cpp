/*
 * Checks GetLocalTime() against the system clock shifted by a fixed offset and split up by
 * gmtime_r(), so that the expected value does not depend on the zone setting.
 */
#include "platform/os/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

std::time_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(Time, get_local_time_is_the_time_of_the_local_zone) {
  // POSIX counts offsets west of UTC as positive, hence the minus sign.
  setenv("TZ", "XYZ-5:30", 1);  // 5 h 30 min east of UTC, no daylight saving
  tzset();
  SYSTEMTIME local{};
  std::time_t before, after;
  do {  // until no second boundary fell between the readings
    before = Now();
    GetLocalTime(&local);
    after = Now();
  } while (before != after);
  const std::time_t shifted = before + 5 * 3600 + 30 * 60;
  std::tm expected{};
  gmtime_r(&shifted, &expected);
  // tm counts years from 1900 and months from 0.
  EXPECT_EQ(local.wYear, expected.tm_year + 1900);
  EXPECT_EQ(local.wMonth, expected.tm_mon + 1);
  EXPECT_EQ(local.wDay, expected.tm_mday);
  EXPECT_EQ(local.wDayOfWeek, expected.tm_wday);
  EXPECT_EQ(local.wHour, expected.tm_hour);
  EXPECT_EQ(local.wMinute, expected.tm_min);
  EXPECT_EQ(local.wSecond, expected.tm_sec);
  EXPECT_LT(local.wMilliseconds, 1000);
}

}  // namespace
