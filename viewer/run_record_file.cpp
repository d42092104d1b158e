/*
 * Loads the JSON record beside a log and maps chart time back to wall-clock time. ReadRunRecord
 * finds and reads the file, then ParseRunRecord checks format, version, channels and start,
 * refusing with a reason when one does not fit; the remaining members are optional and fall back
 * to empty values. WallClockAt later combines the parsed start, zone offset and first timestamp,
 * so it depends on those three belonging to the same instant.
 */
#include "viewer/run_record_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "acquisition/run_record.h"
#include "platform/os/text.h"
#include "platform/os/whole_files.h"
#include "viewer/json_value.h"

namespace {

/// A record is small; a larger file is no record.
constexpr std::size_t kLargestRecord = 1 << 20;

// Takes exactly `size` digits, with no sign or space. On failure `value` may be unset or hold a
// partial number, so callers must drop it.
bool ReadNumber(std::string_view text, std::size_t at, std::size_t size, int& value) {
  if (at + size > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + size; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

/// "YYYY-MM-DDTHH:MM:SS.mmm+HH:MM" as written by the program.
bool ParseIsoTime(std::string_view text, std::int64_t& utcMilliseconds, int& offsetMinutes) {
  int year, month, day, hour, minute, second, millisecond, offsetHours, offsetMinute;
  // The length is tested first, which keeps the fixed indexes after it in range.
  if (text.size() != 29 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.' || (text[23] != '+' && text[23] != '-') || text[26] != ':')
    return false;
  if (!ReadNumber(text, 0, 4, year) || !ReadNumber(text, 5, 2, month) || !ReadNumber(text, 8, 2, day) ||
      !ReadNumber(text, 11, 2, hour) || !ReadNumber(text, 14, 2, minute) || !ReadNumber(text, 17, 2, second) ||
      !ReadNumber(text, 20, 3, millisecond) || !ReadNumber(text, 24, 2, offsetHours) ||
      !ReadNumber(text, 27, 2, offsetMinute))
    return false;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // ok() refuses days such as 30 February. Second 60 is let through for a leap second and counts
  // as second 0 of the next minute.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return false;
  // The sign covers hours and minutes together: "-03:30" gives -210.
  offsetMinutes = (text[23] == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinute);
  const auto local =
      sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millisecond);
  // Local time is UTC plus the offset, so the offset is taken away: 01:55:03.042+01:00 becomes
  // 00:55:03.042 UTC.
  utcMilliseconds = duration_cast<milliseconds>(local - minutes(offsetMinutes)).count();
  return true;
}

bool IsNull(const TJsonValue& value) { return value.Kind == TJsonValue::TKind::Null; }

/// A channel's range, or none where all its members are null.
bool ReadRange(const TJsonValue& channel, std::optional<TRecordedRange>& range) {
  if (IsNull(channel["caption"]) && IsNull(channel["lowVolts"]) && IsNull(channel["highVolts"])) {
    range.reset();
    return true;
  }
  const auto caption = channel["caption"].String();
  const auto low = channel["lowVolts"].Real();
  const auto high = channel["highVolts"].Real();
  // A range that is only partly filled in is refused, not treated as unknown. Writing the test as
  // !(high > low) also refuses equal bounds, which would give a scale of no height.
  if (!caption || !low || !high || !(*high > *low)) return false;
  range = TRecordedRange{*caption, *low, *high};
  return true;
}

std::optional<TRecordedRun> Refuse(std::string& problem, const std::string& why) {
  problem = why;
  return std::nullopt;
}

}  // namespace

std::optional<TRecordedRun> ParseRunRecord(const std::string& text, std::string& problem) {
  const std::optional<TJsonValue> json = ParseJson(text, problem);
  if (!json) return std::nullopt;
  const TJsonValue& record = *json;
  if (record["format"].String() != "tarnwick run record") return Refuse(problem, "it is no run record");
  const auto version = record["version"].Unsigned();
  if (!version || *version > kReadableRunRecordVersion)
    return Refuse(problem, "its version is " + record["version"].Text + ", this program reads 1");
  TRecordedRun run;
  const TJsonValue& channels = record["channels"];
  if (channels.Items.size() != 2 || !ReadRange(channels.Items[0], run.Ranges[0]) ||
      !ReadRange(channels.Items[1], run.Ranges[1]))
    return Refuse(problem, "its channels are not two ranges");
  // A null start is allowed and leaves Start empty, which WallClockAt answers with none; a start
  // that is present but malformed refuses the whole record.
  if (!IsNull(record["start"])) {
    run.Start = record["start"].String().value_or("");
    if (!ParseIsoTime(run.Start, run.StartUtcMilliseconds, run.OffsetMinutes))
      return Refuse(problem, "its start is no time");
  }
  // A missing or too large timestamp does not refuse the record; it only leaves the run without a
  // wall clock.
  if (const auto first = record["deviceTime"]["firstTimestamp"].Unsigned(); first && *first <= UINT32_MAX)
    run.FirstTimestamp = static_cast<std::uint32_t>(*first);
  run.Device = record["device"]["name"].String().value_or("");
  run.Library = record["device"]["library"].String().value_or("");
  run.NominalRate = record["device"]["nominalRate"].Unsigned();
  run.Ended = record["ended"].Kind == TJsonValue::TKind::Bool && record["ended"].Bool;
  // An entry that is no string is kept as an empty line, so the others hold their positions.
  for (const TJsonValue& line : record["end"]["status"].Items) run.EndStatus.push_back(line.String().value_or(""));
  return run;
}

std::optional<TRecordedRun> ReadRunRecord(const std::string& logName, std::string& problem) {
  // Cleared first, so that none with an empty problem means there is no record file, and none with
  // a text means it was refused.
  problem.clear();
  const std::string path = Cp1252ToUtf8(RunRecordName(logName));
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be examined counts as no file.
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const std::optional<std::string> text = ReadWholeFile(path, kLargestRecord);
  if (!text) return Refuse(problem, "it cannot be read");
  return ParseRunRecord(*text, problem);
}

std::optional<std::string> WallClockAt(const TRecordedRun& run, double deviceSeconds) {
  if (!run.FirstTimestamp || run.Start.empty()) return std::nullopt;
  // Both are device time, in seconds and in microseconds: at 7.5 s with a first timestamp of
  // 5000000, 2.5 s have passed since Start.
  const double sinceStart = deviceSeconds - *run.FirstTimestamp / 1e6;
  // Adding the offset makes the calendar split below yield the record's zone, not UTC. The LL
  // keeps the product in 64 bits.
  const auto local = std::chrono::milliseconds(run.StartUtcMilliseconds + run.OffsetMinutes * 60000LL +
                                               std::llround(sinceStart * 1000));
  using namespace std::chrono;
  // floor, unlike a truncating cast, rounds down before 1970 too, so the time of day left over is
  // never negative.
  const sys_days day = floor<days>(sys_time<milliseconds>(local));
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> time(local - day.time_since_epoch());
  char text[40];
  std::snprintf(text, sizeof text, "%.4d-%.2u-%.2u %.2d:%.2d:%.2d.%.3d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return std::string(text);
}
