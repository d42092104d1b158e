// Input: the arguments after the program name, separated by zero bytes.
// Reading them gives either a usage error with a message, or a command line
// whose values are in range: a log name that is Windows-1252 text written
// as the UTF-8 it was given, seconds from 0 to 1e9, ranges that name an
// item or none.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/range_codes.h"
#include "platform/os/text.h"
#include "ui/command_line.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::vector<std::string> kRanges(kRangeCaptions.begin(), kRangeCaptions.end());

std::vector<std::string> Arguments(std::string_view input) {
  std::vector<std::string> arguments;
  while (arguments.size() < 64) {
    const std::size_t end = input.find('\0');
    arguments.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return arguments;
}

void CheckLine(const TCommandLine& line) {
  if (line.Log == TLogChoice::GivenName) Check(Utf8ToCp1252(Cp1252ToUtf8(line.LogFile)) == line.LogFile);
  if (line.Seconds) Check(std::isfinite(*line.Seconds) && *line.Seconds >= 0 && *line.Seconds <= 1e9);
  for (const auto& range : line.Range) {
    if (!range) continue;
    const auto item = RangeItem(*range, kRanges);
    Check(!item || (*item >= 0 && *item < static_cast<int>(kRanges.size())));
  }
  Check(line.Unattended() == (line.Headless || line.Seconds.has_value()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = Arguments(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<TUsageError>(&parsed)) {
    Check(!error->Message.empty());
    return 0;
  }
  CheckLine(std::get<TCommandLine>(parsed));
  return 0;
}
