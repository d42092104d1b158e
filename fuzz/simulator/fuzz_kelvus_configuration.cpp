// Input: a KELVUS_SIM text, then the files it may read, each after a NUL
// byte ("@1" reads the first, "@2" the second, ...). Bytes 0x80 to 0x9F stand
// for the language's words and awkward numbers, so that short inputs reach
// deep into it. Whatever the input, the parser neither crashes nor leaks; an
// error names a statement and a reason; an accepted configuration keeps
// every setting in range; and for its devices, records made the fast way
// (Fill) are the record function's.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "simulator/configuration.h"
#include "simulator/record_generator.h"

namespace {

using namespace simulator;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kWords[32] = {
    " signal0 ",    " signal1 ",    " sine ",    " triangle ", " square ",  " sawtooth ",
    " noise ",      " dc ",         " device ",  " rate ",     " chunk ",   " fail ",
    " iostatus ",   " start ",      " replay ",  " max ",      " nodevice", " 1e308 ",
    " -0 ",         " 0x",          " product=", " name=",     " 5: ",      "@1",
    " ADC_GetBuf ", " GetDevices ", " 0.5 ",     " 32000000 ", " 1048576 ", " 18446744073709551615 ",
    " 1e-300 ",     " 3.3 "};

std::string Expanded(std::string_view raw) {
  std::string text;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xA0) {
      text += kWords[byte - 0x80];
    } else {
      text += c;
    }
  }
  return text;
}

std::vector<std::string> Parts(std::string_view input) {
  std::vector<std::string> parts;
  for (;;) {
    const auto end = input.find('\0');
    parts.push_back(Expanded(input.substr(0, end)));
    if (end == std::string_view::npos) return parts;
    input.remove_prefix(end + 1);
  }
}

void CheckSettings(const DeviceSettings& s) {
  Check(s.rate >= 1 && s.rate <= kMaxRate);
  Check(s.chunk >= 1 && s.chunk <= kMaxChunk);
  for (std::size_t f = 1; f < s.failures.size(); ++f) Check(!s.failures[f] || *s.failures[f] != 0);
  Check(!s.replayPath || !s.replayPath->empty());
}

// Fill() against Bytes() around a few records: the start, a second's end,
// and far into a run.
void CheckRecords(const DeviceSettings& settings, std::array<std::uint8_t, 2> codes) {
  const RecordGenerator generator(settings, codes);
  constexpr std::size_t kCount = 24;
  const std::uint64_t rate = settings.rate;
  for (const std::uint64_t first : {std::uint64_t{0}, rate > 3 ? rate - 3 : 1, (std::uint64_t{1} << 33) * rate + 5}) {
    std::uint8_t filled[kCount * kRecordBytes];
    generator.Fill(first, kCount, filled);
    for (std::size_t i = 0; i < kCount; ++i) {
      const auto one = generator.Bytes(first + i);
      for (std::size_t b = 0; b < kRecordBytes; ++b) Check(filled[i * kRecordBytes + b] == one[b]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = Parts(std::string_view(reinterpret_cast<const char*>(data), size));
  const FileReader files = [&parts](const std::string& path) -> std::optional<std::string> {
    if (path.size() == 1 && path[0] >= '1' && path[0] - '0' < static_cast<int>(parts.size()))
      return parts[path[0] - '0'];
    return std::nullopt;
  };
  const auto parsed = ParseConfiguration(parts[0], files);
  if (const auto* error = std::get_if<ConfigurationError>(&parsed)) {
    Check(!error->statement.empty() && !error->reason.empty());
    return 0;
  }
  const Configuration& config = std::get<Configuration>(parsed);
  CheckSettings(config.all);
  for (const DeviceSettings& settings : config.perIndex) CheckSettings(settings);
  const std::array<std::uint8_t, 2> codes = {static_cast<std::uint8_t>(size % 8),
                                             static_cast<std::uint8_t>(size / 8 % 8)};
  CheckRecords(config.all, codes);
  for (int index = 0; index < kDeviceSlots; ++index) {
    if (config.devices[index]) {
      CheckRecords(config.perIndex[index], codes);
      break;
    }
  }
  return 0;
}
