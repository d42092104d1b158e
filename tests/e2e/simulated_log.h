#pragma once
// Checks a log file against the simulator's stream, recomputed record by
// record from the simulator's own pure record function.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

/// The header and then records 0, 1, 2, ... of the stream that KELVUS_SIM
/// `configuration` makes under `rangeCodes`, each line ended by CR LF.
inline TLogCheck CheckSimulatedLog(const std::filesystem::path& path, const std::string& configuration,
                                   std::array<std::uint8_t, 2> rangeCodes) {
  TLogCheck check;
  auto parsed = simulator::ParseConfiguration(configuration, simulator::ReadWholeFile);
  if (!std::holds_alternative<simulator::Configuration>(parsed)) {
    check.problem = "malformed configuration";
    return check;
  }
  const simulator::RecordGenerator generator(std::get<simulator::Configuration>(parsed), rangeCodes);
  TVoltsTexts volts0(rangeCodes[0]), volts1(rangeCodes[1]);
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != "\"\xB5s\",\"A/D 0\",\"A/D 1\"\r") {
    check.problem = "no header";
    return check;
  }
  std::string expected;
  while (std::getline(in, line)) {
    const simulator::SampleValues values = generator.Values(check.records);
    const std::uint32_t timestamp = values.time >> 5;
    expected = std::to_string(timestamp) + "," + volts0[values.count0] + "," + volts1[values.count1] + "\r";
    if (line != expected) {
      check.problem = "record " + std::to_string(check.records) + ": '" + line + "' instead of '" + expected + "'";
      return check;
    }
    if (check.records > 0 && timestamp < check.lastTimestamp) check.timestampsWrapped = true;
    check.lastTimestamp = timestamp;
    ++check.records;
  }
  if (in.bad()) check.problem = "read error";
  return check;
}

}  // namespace e2e
