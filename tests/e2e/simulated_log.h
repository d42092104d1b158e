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
  std::uint64_t records = 0;         // data lines that matched, from record 0 on
  std::uint32_t lastTimestamp = 0;   // of the last of them
  bool timestampsWrapped = false;    // some timestamp was below the one before
  std::string problem;               // empty when the whole file matched
  std::size_t cutLine = 0;           // bytes of a last line cut short, where allowed
};

/// Volts texts of one channel's counts, made once per count.
class TVoltsTexts {
 public:
  explicit TVoltsTexts(std::uint8_t code) : code_(code), texts_(65536) {}
  const std::string& operator[](std::uint16_t count) {
    std::optional<std::string>& text = texts_[count];
    if (!text) text = VoltsText(CountsToVolts(count, code_), '.');
    return *text;
  }

 private:
  std::uint8_t code_;
  std::vector<std::optional<std::string>> texts_;
};

/// The lines of a file, read in large blocks (a line's end: LF).
class TLineReader {
 public:
  explicit TLineReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {}

  /// Whether the last line Next() gave had no LF.
  bool Unended() const { return unended_; }
  /// The next line without its LF; false at the end of the file.
  bool Next(std::string_view& line) {
    for (;;) {
      const char* end = static_cast<const char*>(std::memchr(data_.data() + at_, '\n', data_.size() - at_));
      if (end != nullptr) {
        line = std::string_view(data_.data() + at_, end - (data_.data() + at_));
        at_ = end - data_.data() + 1;
        return true;
      }
      if (!Fill()) {
        if (at_ == data_.size()) return false;
        line = std::string_view(data_.data() + at_, data_.size() - at_);  // a last line without LF
        at_ = data_.size();
        unended_ = true;
        return true;
      }
    }
  }

 private:
  bool Fill() {
    data_.erase(0, at_);
    at_ = 0;
    const std::size_t kept = data_.size();
    data_.resize(kept + (1 << 22));
    in_.read(data_.data() + kept, 1 << 22);
    data_.resize(kept + static_cast<std::size_t>(in_.gcount()));
    return data_.size() > kept;
  }

  std::ifstream in_;
  std::string data_;
  std::size_t at_ = 0;
  bool unended_ = false;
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
  const simulator::RecordGenerator generator(std::get<simulator::Configuration>(parsed).SettingsOf(device),
                                             rangeCodes);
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
      check.problem = "record " + std::to_string(check.records) + ": '" + std::string(line) + "' instead of '" +
                      expected + "'";
      return check;
    }
    if (check.records > 0 && timestamp < check.lastTimestamp) check.timestampsWrapped = true;
    check.lastTimestamp = timestamp;
    ++check.records;
  }
  return check;
}

}  // namespace e2e
