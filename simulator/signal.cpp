#include "simulator/signal.h"

#include <cmath>
#include <numbers>

namespace simulator {
namespace {

// The fraction of a period completed at `record`. Whole seconds and the rest
// are scaled apart so that long runs keep the phase precise.
double Phase(double hz, std::uint64_t record, std::uint32_t rate) {
  const double wholeSeconds = static_cast<double>(record / rate);
  const double restSeconds = static_cast<double>(record % rate) / rate;
  const double cycles = std::fmod(hz * wholeSeconds, 1.0) + hz * restSeconds;
  return cycles - std::floor(cycles);
}

struct VoltsOf {
  std::uint64_t record;
  std::uint32_t rate;

  double operator()(const Sine& s) const {
    return s.offset + s.amplitude * std::sin(2 * std::numbers::pi * Phase(s.hz, record, rate));
  }
  double operator()(const Triangle& t) const {
    const double p = Phase(t.hz, record, rate);
    const double span = t.high - t.low;
    return p < 0.5 ? t.low + span * 2 * p : t.high - span * (2 * p - 1);
  }
  double operator()(const Dc& d) const { return d.volts; }
};

}  // namespace

double VoltsAt(const Signal& signal, std::uint64_t record, std::uint32_t rate) {
  return std::visit(VoltsOf{record, rate}, signal);
}

std::uint16_t VoltsToCounts(double volts, std::uint8_t rangeCode) {
  const bool bipolar = rangeCode & 1;
  double fullScale = 1;
  if (!(rangeCode & 2)) fullScale *= 2;
  if (!(rangeCode & 4)) fullScale *= 5;
  double fraction = volts / fullScale;
  if (bipolar) fraction = (fraction + 1) / 2;
  const double count = std::floor(fraction * 65536 + 0.5);
  if (!(count > 0)) return 0;  // also NaN
  if (count >= 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(count);
}

}  // namespace simulator
