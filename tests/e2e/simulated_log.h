#pragma once
// Checks a log file against the simulator's stream, recomputed record by
// record from the simulator's own pure record function.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/number_text.h"
#include "core/range_codes.h"
#include "simulator/configuration.h"
#include "simulator/record_generator.h"

namespace e2e {

struct TLogCheck {
  std::uint64_t records = 0;        // data lines that matched, from record 0 on
  std::uint32_t lastTimestamp = 0;  // of the last of them
  bool timestampsWrapped = false;   // some timestamp was below the one before
  std::string problem;              // empty when the whole file matched
  std::size_t cutLine = 0;          // bytes of a last line cut short, where allowed
};

/// Volts texts of one channel's counts, made once per count.
class TVoltsTexts {
 public:
  explicit TVoltsTexts(std::uint8_t code) : FCode(code), FTexts(65536) {}
  const std::string& operator[](std::uint16_t count) {
    std::optional<std::string>& text = FTexts[count];
    if (!text) text = VoltsText(CountsToVolts(count, FCode), '.');
    return *text;
  }

 private:
  std::uint8_t FCode;
  std::vector<std::optional<std::string>> FTexts;
};

/// The lines of a file, read in large blocks (a line's end: LF).
class TLineReader {
 public:
  explicit TLineReader(const std::filesystem::path& path) : FIn(path, std::ios::binary) {}

  /// Whether the last line Next() gave had no LF.
  bool Unended() const { return FUnended; }
  /// The next line without its LF; false at the end of the file.
  bool Next(std::string_view& line) {
    for (;;) {
      const char* end = static_cast<const char*>(std::memchr(FData.data() + FAt, '\n', FData.size() - FAt));
      if (end != nullptr) {
        line = std::string_view(FData.data() + FAt, end - (FData.data() + FAt));
        FAt = end - FData.data() + 1;
        return true;
      }
      if (!Fill()) {
        if (FAt == FData.size()) return false;
        line = std::string_view(FData.data() + FAt, FData.size() - FAt);  // a last line without LF
        FAt = FData.size();
        FUnended = true;
        return true;
      }
    }
  }

 private:
  bool Fill() {
    FData.erase(0, FAt);
    FAt = 0;
    const std::size_t kept = FData.size();
    FData.resize(kept + (1 << 22));
    FIn.read(FData.data() + kept, 1 << 22);
    FData.resize(kept + static_cast<std::size_t>(FIn.gcount()));
    return FData.size() > kept;
  }

  std::ifstream FIn;
  std::string FData;
  std::size_t FAt = 0;
  bool FUnended = false;
};

/// The header and then records 0, 1, 2, ... of the stream that KELVUS_SIM
/// `configuration` makes for device `device` under `rangeCodes`, each line
/// ended by CR LF. With `mayEndCut`, the file may end with the start of the
/// next record's line (a program killed mid-write): its length is then
/// `cutLine`.
inline TLogCheck CheckSimulatedLog(const std::filesystem::path& path, const std::string& configuration,
                                   std::array<std::uint8_t, 2> rangeCodes, int device = 0, bool mayEndCut = false) {
  TLogCheck check;
  auto parsed = simulator::ParseConfiguration(configuration, simulator::ReadWholeFile);
  if (!std::holds_alternative<simulator::Configuration>(parsed)) {
    check.problem = "malformed configuration";
    return check;
  }
  const simulator::RecordGenerator generator(std::get<simulator::Configuration>(parsed).SettingsOf(device), rangeCodes);
  TVoltsTexts volts0(rangeCodes[0]), volts1(rangeCodes[1]);
  TLineReader reader(path);
  std::string_view line;
  if (!reader.Next(line) || line != "\"\xB5s\",\"A/D 0\",\"A/D 1\"\r") {
    check.problem = "no header";
    return check;
  }
  std::string expected;
  while (reader.Next(line)) {
    const simulator::SampleValues values = generator.Values(check.records);
    const std::uint32_t timestamp = values.time >> 5;
    char digits[UnsignedDecimalCapacity];
    expected.assign(digits, WriteUnsignedDecimal(timestamp, digits));
    expected += ',';
    expected += volts0[values.count0];
    expected += ',';
    expected += volts1[values.count1];
    expected += '\r';
    if (mayEndCut && reader.Unended() && expected.starts_with(line)) {
      check.cutLine = line.size();
      return check;
    }
    if (line != expected) {
      check.problem =
          "record " + std::to_string(check.records) + ": '" + std::string(line) + "' instead of '" + expected + "'";
      return check;
    }
    if (check.records > 0 && timestamp < check.lastTimestamp) check.timestampsWrapped = true;
    check.lastTimestamp = timestamp;
    ++check.records;
  }
  return check;
}

}  // namespace e2e
