#include "simulator/signal_counts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace simulator {

constexpr double kTwoPi = 2 * std::numbers::pi;

/// sin(2 pi phase) and cos for phase in [0, 1), within 1e-15: the
/// nearest of 513 table angles a, then sin(a + d) = sin a cos d + cos a sin d
/// with short series for d, |d| < 0.00614 (the first terms left out are
/// below 1e-16).
class SineTable {
 public:
  static constexpr int kSteps = 512;

  SineTable() {
    for (int i = 0; i <= kSteps; ++i) {
      const double angle = kTwoPi * (static_cast<double>(i) / kSteps);
      FEntries[i] = {angle, std::sin(angle), std::cos(angle)};
    }
  }

  /// sin and cos of 2 pi phase.
  void SinCos(double phase, double& sin, double& cos) const {
    const Entry& e = FEntries[static_cast<int>(phase * kSteps + 0.5)];
    const double d = kTwoPi * phase - e.angle;
    const double d2 = d * d;
    const double sinD = d + d * d2 * (-1.0 / 6 + d2 * (1.0 / 120));
    const double cosDMinus1 = d2 * (-0.5 + d2 * (1.0 / 24));
    sin = e.sin + (e.sin * cosDMinus1 + e.cos * sinD);
    cos = e.cos + (e.cos * cosDMinus1 - e.sin * sinD);
  }

 private:
  struct Entry {
    double angle, sin, cos;
  };
  std::array<Entry, kSteps + 1> FEntries;
};

namespace {

const SineTable& Sines() {
  static const SineTable table;
  return table;
}

void WriteU16Le(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

// A fast sine is turned on from one record to the next, and taken from the
// table afresh after this many records: each turn adds at most about 8e-16
// of error to the sine, so it stays within 1e-12.
constexpr std::size_t kSineTurns = 1024;

/// What bounds the fast way's error for a shape: the largest volts it can
/// reach (rounding errors scale with it), the volts its turned sine may
/// drift, volts per period of phase at the steepest, and the frequency (the
/// phase's rounding errors scale with it).
struct ErrorScale {
  double swing = 0;
  double drift = 0;
  double slope = 0;
  double hz = 0;
};

ErrorScale ScaleOf(const Signal& signal) {
  return std::visit(
      [](const auto& s) -> ErrorScale {
        using Shape = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<Shape, Sine>) {
          const double amplitude = std::fabs(s.amplitude);
          return {std::fabs(s.offset) + amplitude, amplitude * 4e-12, kTwoPi * amplitude, s.hz};
        } else if constexpr (std::is_same_v<Shape, Triangle>) {
          return {std::fabs(s.low) + std::fabs(s.high), 0, 2 * std::fabs(s.high - s.low), s.hz};
        } else if constexpr (std::is_same_v<Shape, Sawtooth>) {
          return {std::fabs(s.low) + std::fabs(s.high), 0, std::fabs(s.high - s.low), s.hz};
        } else if constexpr (std::is_same_v<Shape, Square>) {
          return {std::fabs(s.low) + std::fabs(s.high), 0, 0, s.hz};
        } else if constexpr (std::is_same_v<Shape, Noise>) {
          return {std::fabs(s.offset) + std::fabs(s.amplitude), 0, 0, 0};
        } else {
          return {std::fabs(s.volts), 0, 0, 0};
        }
      },
      signal);
}

}  // namespace

SignalCounts::SignalCounts(const Signal& signal, std::uint8_t rangeCode, std::uint32_t rate)
    : FSignal(signal), FRate(rate), FRangeCode(rangeCode) {
  double fullScale = 1;
  if (!(rangeCode & 2)) fullScale *= 2;
  if (!(rangeCode & 4)) fullScale *= 5;
  const bool bipolar = rangeCode & 1;
  FFast.scale = (bipolar ? 32768 : 65536) / fullScale;
  const double bias = bipolar ? 32768.5 : 0.5;
  // The fast phase differs from the formula's by a few units in the last
  // place of hz (the phase is below 1 + hz); the fast volts by a few units in
  // the last place of the swing (the table's sine is within 1e-15 of
  // std::sin's), and a turned sine by its drift. The margins below are some
  // five to ten times that.
  const ErrorScale e = ScaleOf(signal);
  FFast.phaseMargin = (1 + std::fabs(e.hz)) * 4e-15;
  FFast.countMargin = 1e-9 + 65536 / fullScale * (e.swing * 1e-13 + e.drift + e.slope * FFast.phaseMargin);
  FFast.lowBias = bias - FFast.countMargin;
  FFast.highBias = bias + FFast.countMargin;
  FFast.sines = &Sines();
  if (const Sine* sine = std::get_if<Sine>(&signal)) {
    const double turn = kTwoPi * (sine->hz / rate);
    FFast.turnCos = std::cos(turn);
    FFast.turnSin = std::sin(turn);
  }
}

std::uint16_t SignalCounts::At(std::uint64_t k) const { return VoltsToCounts(VoltsAt(FSignal, k, FRate), FRangeCode); }

namespace {

// floor(y) clipped to the rails 0 and 0xFFFF; NaN gives 0.
int ClippedCount(double y) {
  y = y > 0.5 ? y : 0.5;
  y = y < 65535.5 ? y : 65535.5;
  return static_cast<int>(y);
}

}  // namespace

inline int SignalCounts::FastWay::Count(double volts) const {
  // The count is floor(y) clipped, y = volts * scale + bias, and the
  // formula's y lies between these two.
  const double scaled = volts * scale;
  const int low = ClippedCount(scaled + lowBias);
  return low == ClippedCount(scaled + highBias) ? low : -1;
}

inline bool SignalCounts::FastWay::NearJump(const Square&, double phase) const {
  return phase <= phaseMargin || phase >= 1 - phaseMargin || std::fabs(phase - 0.5) <= phaseMargin;
}

inline bool SignalCounts::FastWay::NearJump(const Sawtooth&, double phase) const {
  return phase <= phaseMargin || phase >= 1 - phaseMargin;
}

template <class Shape>
inline bool SignalCounts::FastWay::NearJump(const Shape&, double) const {
  return false;
}

inline bool SignalCounts::FastWay::Phase(double cycles, double& phase) const {
  if (!(cycles >= 0 && cycles < 0x1p31)) return false;
  phase = cycles - static_cast<int>(cycles);
  return true;
}

template <class Shape>
inline int SignalCounts::FastWay::CountAt(const Shape& shape, double cycles) const {
  double phase;
  if (!Phase(cycles, phase) || NearJump(shape, phase)) return -1;
  return Count(VoltsAtPhase(shape, phase));
}

// The loops below keep their constants in locals: every byte they write
// could otherwise alias the members, which would be read again per record.

template <class Shape>
void SignalCounts::FillPeriodic(const Shape& shape, std::uint64_t first, std::size_t count, std::uint8_t* out,
                                std::size_t stride) const {
  const Shape s = shape;
  const FastWay fast = FFast;
  const std::uint32_t rate = FRate;
  const std::uint8_t rangeCode = FRangeCode;
  const bool usable = fast.Usable();
  const double perRecord = s.hz / rate;
  std::uint64_t whole = first / rate;
  auto rest = static_cast<std::uint32_t>(first % rate);
  double secondCycles = std::fmod(s.hz * static_cast<double>(whole), 1.0);
  for (std::size_t i = 0; i < count; ++i, out += stride) {
    int value = usable ? fast.CountAt(s, secondCycles + rest * perRecord) : -1;
    if (value < 0) value = VoltsToCounts(VoltsAtPhase(s, PhaseInSecond(secondCycles, s.hz, rest, rate)), rangeCode);
    WriteU16Le(out, static_cast<std::uint16_t>(value));
    if (++rest == rate) {
      rest = 0;
      secondCycles = std::fmod(s.hz * static_cast<double>(++whole), 1.0);
    }
  }
}

void SignalCounts::FillSine(const Sine& shape, std::uint64_t first, std::size_t count, std::uint8_t* out,
                            std::size_t stride) const {
  const Sine s = shape;
  const FastWay fast = FFast;
  const std::uint32_t rate = FRate;
  const std::uint8_t rangeCode = FRangeCode;
  const double perRecord = s.hz / rate;
  std::uint64_t whole = first / rate;
  auto rest = static_cast<std::uint32_t>(first % rate);
  double secondCycles = std::fmod(s.hz * static_cast<double>(whole), 1.0);
  while (count > 0) {
    // A run of records to the next second or the next fresh sine.
    const std::size_t run = std::min({count, kSineTurns, static_cast<std::size_t>(rate - rest)});
    double sin = 0, cos = 0, phase = 0;
    const bool usable = fast.Usable() && fast.Phase(secondCycles + rest * perRecord, phase);
    if (usable) fast.sines->SinCos(phase, sin, cos);
    for (std::size_t i = 0; i < run; ++i, ++rest, out += stride) {
      int value = usable ? fast.Count(s.offset + s.amplitude * sin) : -1;
      if (value < 0) value = VoltsToCounts(VoltsAtPhase(s, PhaseInSecond(secondCycles, s.hz, rest, rate)), rangeCode);
      WriteU16Le(out, static_cast<std::uint16_t>(value));
      const double nextSin = sin * fast.turnCos + cos * fast.turnSin;
      cos = cos * fast.turnCos - sin * fast.turnSin;
      sin = nextSin;
    }
    count -= run;
    if (rest == rate) {
      rest = 0;
      secondCycles = std::fmod(s.hz * static_cast<double>(++whole), 1.0);
    }
  }
}

void SignalCounts::FillNoise(const Noise& noise, std::uint64_t first, std::size_t count, std::uint8_t* out,
                             std::size_t stride) const {
  const FastWay fast = FFast;
  const std::uint8_t rangeCode = FRangeCode;
  const bool usable = fast.Usable();
  const double amplitude = noise.amplitude, offset = noise.offset;
  const std::uint64_t key = Mix64(noise.seed);
  for (std::size_t i = 0; i < count; ++i, out += stride) {
    const double volts = offset + amplitude * NoiseOfKey(key, first + i);
    int value = usable ? fast.Count(volts) : -1;
    if (value < 0) value = VoltsToCounts(volts, rangeCode);
    WriteU16Le(out, static_cast<std::uint16_t>(value));
  }
}

void SignalCounts::Fill(std::uint64_t first, std::size_t count, std::uint8_t* out, std::size_t stride) const {
  std::visit(
      [&](const auto& shape) {
        using Shape = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<Shape, Dc>) {
          const std::uint16_t constant = VoltsToCounts(shape.volts, FRangeCode);
          for (std::size_t i = 0; i < count; ++i, out += stride) WriteU16Le(out, constant);
        } else if constexpr (std::is_same_v<Shape, Noise>) {
          FillNoise(shape, first, count, out, stride);
        } else if constexpr (std::is_same_v<Shape, Sine>) {
          FillSine(shape, first, count, out, stride);
        } else {
          FillPeriodic(shape, first, count, out, stride);
        }
      },
      FSignal);
}

}  // namespace simulator
