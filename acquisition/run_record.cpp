/*
 * Turns a run record into indented JSON text, and supplies the record's file name and the local
 * time stamps that go with it. The text is built from the inside out: small helpers turn single
 * values into finished JSON, and the object and array builders join such pieces without escaping
 * them again. Each builder is told its nesting depth, which affects only the indentation. Nothing
 * here writes a file or keeps state between calls.
 */
#include "acquisition/run_record.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/os/text.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

namespace {

// Converts before escaping, because JsonString passes bytes from 0x80 up through unchanged and the
// document has to be UTF-8. The result already carries its quotes.
std::string Text(const std::string& cp1252) { return JsonString(Cp1252ToUtf8(cp1252)); }

template <class T>
std::string Number(T value) {
  // to_chars ignores the locale, so the decimal sign is a point as JSON demands, and a double gets
  // the shortest digits that read back to the same value.
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

// An unknown value becomes null, so a reader can tell it from a real 0.
template <class T>
std::string OrNull(const std::optional<T>& value) {
  return value ? Number(*value) : "null";
}

std::string TextOrNull(const std::optional<std::string>& value) { return value ? Text(*value) : "null"; }

std::string Indent(int depth) { return std::string(2 * static_cast<std::size_t>(depth), ' '); }

using TMembers = std::vector<std::pair<std::string_view, std::string>>;

/// An object whose members' values are already JSON, at nesting `depth`.
std::string Object(const TMembers& members, int depth) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The depth is that of the closing brace, with members one level deeper: at depth 1 the brace
    // is indented by 2 spaces and the members by 4.
    out += Indent(depth + 1) + JsonString(members[i].first) + ": " + members[i].second;
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  return out + Indent(depth) + "}";
}

std::string Array(const std::vector<std::string>& items, int depth) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += Indent(depth + 1) + items[i];
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  return out + Indent(depth) + "]";
}

std::string DeviceJson(const TRunDevice& device, int depth) {
  return Object({{"name", Text(device.Name)},
                 {"index", Number(device.Index)},
                 {"library", Text(device.Library)},
                 {"driver", TextOrNull(device.Driver)},
                 {"connection", TextOrNull(device.Connection)},
                 {"nominalRate", OrNull(device.NominalRate)}},
                depth);
}

std::string ChannelJson(int channel, std::optional<RangeCode> known, int depth) {
  const std::string column = JsonString("A/D " + std::to_string(channel));
  // Without a known range the same keys appear with null values, so both forms of a channel have
  // the same shape.
  if (!known) {
    return Object({{"column", column},
                   {"code", "null"},
                   {"caption", "null"},
                   {"voltsPerCount", "null"},
                   {"lowVolts", "null"},
                   {"highVolts", "null"}},
                  depth);
  }
  const RangeCode code = *known;
  const double low = CountsToVolts(0, code);
  // Subtracting the volts at count 0 takes the range's offset out of the step per count. 0xFFFF is
  // the highest 16-bit count, and the mask keeps the caption index within 0 to 7.
  return Object({{"column", column},
                 {"code", Number(static_cast<int>(code))},
                 {"caption", Text(kRangeCaptions[code & 7])},
                 {"voltsPerCount", Number(CountsToVolts(1, code) - low)},
                 {"lowVolts", Number(low)},
                 {"highVolts", Number(CountsToVolts(0xFFFF, code))}},
                depth);
}

std::string LogJson(const TRunRecord& record, int depth) {
  std::vector<std::string> files;
  for (const TRunLogFile& file : record.Files) {
    // The files lie beside the record: their names are enough.
    const std::string name = file.Name.substr(file.Name.find_last_of('/') + 1);
    // Each entry sits in the array, which is itself a member of the log object, hence two levels
    // down. For a name without a slash, npos + 1 wraps to 0 and the whole name is kept.
    files.push_back(Object({{"name", Text(name)}, {"records", OrNull(file.Records)}}, depth + 2));
  }
  return Object(
      {{"encoding", JsonString(record.Utf8Log ? "utf-8" : "windows-1252")}, {"files", Array(files, depth + 1)}}, depth);
}

const char* LogEndWord(TRunLogEnd end) {
  switch (end) {
    case TRunLogEnd::Failed: return "failed";
    case TRunLogEnd::Abandoned: return "abandoned";
    case TRunLogEnd::Complete: break;
  }
  return "complete";
}

std::string EndJson(const TRunEnd& end, int depth) {
  std::vector<std::string> status;
  for (const std::string& line : end.Status) status.push_back(Text(line));
  return Object({{"wallClock", JsonString(end.WallClock)},
                 {"lastTimestamp", OrNull(end.LastTimestamp)},
                 {"records", Number(end.Records)},
                 {"status", Array(status, depth + 1)},
                 {"log", JsonString(LogEndWord(end.Log))},
                 {"logFailure", TextOrNull(end.LogFailure)},
                 {"abandonedBytes", OrNull(end.AbandonedBytes)}},
                depth);
}

// File names are written as given here, folder included, unlike those in the log section.
std::string ExportJson(const TRunExport& exported, int depth) {
  std::vector<std::string> files;
  for (const std::string& file : exported.Files) files.push_back(Text(file));
  return Object({{"files", Array(files, depth + 1)},
                 {"from", OrNull(exported.From)},
                 {"to", OrNull(exported.To)},
                 {"firstRecord", Number(exported.FirstRecord)},
                 {"rate", OrNull(exported.Rate)}},
                depth);
}

}  // namespace

std::string RunRecordJson(const TRunRecord& record) {
  const TMembers program{{"name", JsonString("tarnwick")}, {"version", JsonString(record.ProgramVersion)}};
  // The unit is spelled in UTF-8 bytes already, so it goes to JsonString directly; Text would
  // convert it a second time and garble it.
  const TMembers deviceTime{{"unit", JsonString("\xC2\xB5s")},
                            {"firstTimestamp", OrNull(record.FirstTimestamp)},
                            {"wrapsAt", Number(kTimestampWrap)}};
  std::optional<RangeCode> ranges[2];
  if (record.Ranges) ranges[0] = (*record.Ranges)[0], ranges[1] = (*record.Ranges)[1];
  const std::vector<std::string> channels{ChannelJson(0, ranges[0], 2), ChannelJson(1, ranges[1], 2)};
  // "ended" and "end" both follow record.End: a run without an end yet shows false and null.
  TMembers members{{"format", JsonString("tarnwick run record")},
                   {"version", Number(kRunRecordVersion)},
                   {"program", Object(program, 1)},
                   {"ended", record.End ? "true" : "false"},
                   {"start", record.StartWallClock.empty() ? "null" : JsonString(record.StartWallClock)},
                   {"deviceTime", Object(deviceTime, 1)},
                   {"device", DeviceJson(record.Device, 1)},
                   {"channels", Array(channels, 1)},
                   {"log", LogJson(record, 1)},
                   {"end", record.End ? EndJson(*record.End, 1) : "null"}};
  // Without an export the key is left out altogether, not set to null.
  if (record.Export) members.emplace_back("export", ExportJson(*record.Export, 1));
  return Object(members, 0) + "\n";
}

std::string RunRecordName(const std::string& logName) {
  const std::size_t slash = logName.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = logName.find_last_of('.');
  // A dot that starts the name (".csv") or lies in a folder is no extension's.
  const std::size_t end = dot == std::string::npos || dot <= base ? logName.size() : dot;
  // "logs/run.csv" becomes "logs/run.run.json"; in "logs.d/run" the dot lies before the base name,
  // so the result is "logs.d/run.run.json".
  return logName.substr(0, end) + ".run.json";
}

std::string IsoLocalTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const auto sinceSecond = time - std::chrono::system_clock::from_time_t(seconds);
  long milliseconds = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count());
  if (milliseconds < 0) milliseconds = 0;  // to_time_t may round up
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  // The sign is printed apart from the size, since an offset of -30 minutes would lose it in the
  // division to 0 hours. For example, -12600 seconds is -210 minutes and prints as "-03:30".
  const long size = offset < 0 ? -offset : offset;
  char out[96];
  std::snprintf(out, sizeof out, "%s.%.3ld%c%.2ld:%.2ld", stamp, milliseconds, offset < 0 ? '-' : '+', size / 60,
                size % 60);
  return out;
}

std::string ProgramVersion() { return TARNWICK_VERSION; }

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%.4x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
