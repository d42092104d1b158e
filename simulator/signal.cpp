/*
 * Evaluates a signal at a record index and converts volts to a clipped 16-bit count, one formula
 * for each step.
 */
#include "simulator/signal.h"

#include <cmath>

namespace simulator {
namespace {

struct VoltsOf {
  std::uint64_t record;
  std::uint32_t rate;

  template <class Periodic>
  double operator()(const Periodic& s) const {
    return VoltsAtPhase(s, Phase(s.hz, record, rate));
  }
  double operator()(const Dc& d) const { return d.volts; }
  double operator()(const Noise& n) const { return VoltsOfNoise(n, record); }
};

}  // namespace

double Phase(double hz, std::uint64_t record, std::uint32_t rate) {
  // The integer division comes before the conversion to double, so the whole seconds carry no
  // fraction.
  const double wholeSeconds = static_cast<double>(record / rate);
  return PhaseInSecond(std::fmod(hz * wholeSeconds, 1.0), hz, static_cast<std::uint32_t>(record % rate), rate);
}

double VoltsAt(const Signal& signal, std::uint64_t record, std::uint32_t rate) {
  return std::visit(VoltsOf{record, rate}, signal);
}

// With code 1 the full scale is 10 and bipolar, so 5 V gives fraction 0.75 and count 49152.
std::uint16_t VoltsToCounts(double volts, std::uint8_t rangeCode) {
  const bool bipolar = rangeCode & 1;
  double fullScale = 1;
  if (!(rangeCode & 2)) fullScale *= 2;
  if (!(rangeCode & 4)) fullScale *= 5;
  double fraction = volts / fullScale;
  if (bipolar) fraction = (fraction + 1) / 2;
  const double count = std::floor(fraction * 65536 + 0.5);
  // Both rails are handled before the cast, which is undefined for values out of range.
  if (!(count > 0)) return 0;  // also NaN
  if (count >= 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(count);
}

}  // namespace simulator
