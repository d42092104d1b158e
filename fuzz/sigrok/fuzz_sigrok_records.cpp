// Input: a KELVUS_SIGROK text up to a NUL byte, then packets: a header byte
// (bit 0 the channel, bit 1 big-endian, bit 2 float64 rather than float32,
// bits 3-7 the number of values) followed by the values' bytes. Whatever the
// input, the parser names a statement and a reason or keeps the rate in
// range; the records are the two channels' values paired in order, with the
// counts VoltsToCount gives and the time field of the formula.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "sigrok/analog_decoding.h"
#include "sigrok/configuration.h"
#include "sigrok/record_assembler.h"
#include "sigrok/time_field.h"
#include "sigrok/volts_counts.h"

namespace {

using namespace sigrok;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckConfiguration(std::string_view text) {
  const auto parsed = ParseConfiguration(text);
  if (const auto* error = std::get_if<TConfigurationError>(&parsed)) {
    Check(!error->FStatement.empty() && !error->FReason.empty());
    return;
  }
  const auto& config = std::get<TConfiguration>(parsed);
  Check(config.FRate >= 1 && config.FRate <= 1'000'000'000);
  for (const TScanDriver& driver : config.FDrivers) Check(!driver.FName.empty());
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = std::min(input.find('\0'), input.size());
  CheckConfiguration(input.substr(0, end));
  const std::uint64_t rate = 1 + size % 1000;
  const std::array<RangeCode, 2> codes = {static_cast<RangeCode>(size % 8), static_cast<RangeCode>(size / 8 % 8)};
  TRecordAssembler assembler(rate, codes);
  std::array<std::vector<double>, 2> sent;
  std::vector<std::uint8_t> records;
  for (std::size_t at = end + 1; at < size;) {
    const std::uint8_t header = data[at++];
    const TAnalogEncoding encoding{static_cast<std::uint8_t>(header & 4 ? 8 : 4), true, true, (header & 2) != 0};
    const std::size_t bytes = std::min<std::size_t>((header >> 3) * encoding.FUnitSize, size - at);
    std::vector<double> volts;
    DecodeAnalog({data + at, bytes}, encoding, volts);
    at += bytes;
    const int channel = header & 1;
    sent[channel].insert(sent[channel].end(), volts.begin(), volts.end());
    assembler.Add(channel, volts, records);
  }
  const std::size_t paired = std::min(sent[0].size(), sent[1].size());
  Check(records.size() == 8 * paired && assembler.Records() == paired);
  for (std::size_t k = 0; k < paired; ++k) {
    const std::uint8_t* r = &records[8 * k];
    Check(U16(r) == VoltsToCount(sent[0][k], codes[0]).FValue);
    Check(U16(r + 2) == VoltsToCount(sent[1][k], codes[1]).FValue);
    Check(U32(r + 4) == TimeField(k, rate));
  }
  return 0;
}
