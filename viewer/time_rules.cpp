#include "viewer/time_rules.h"

namespace {

std::string Seconds(std::uint64_t microseconds) {
  std::string text = std::to_string(microseconds / 1000000) + ".";
  std::string fraction = std::to_string(microseconds % 1000000);
  text += std::string(6 - fraction.size(), '0') + fraction;
  text += " s";
  return text;
}

}  // namespace

std::string StepProblem(std::uint32_t from, std::uint32_t to) {
  const std::uint32_t step = MicrosecondStep(from, to);
  // The field cannot tell a long gap from a step back across the wrap.
  std::string what = StepMayGoBack(step) ? "the time goes back, or skips more than 67 s"
                                         : "a gap of " + Seconds(step) + " in the time";
  what += " (from " + std::to_string(from) + " \xB5s to " + std::to_string(to) + " \xB5s)";
  return what;
}
