#pragma once
// Simulated input voltages, and the device's reading of them as counts.
// Each shape is a pure function of the record index, so that anyone can
// recompute any record.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <variant>

namespace simulator {

/// offset + amplitude * sin(2 pi hz t)
struct Sine {
  double amplitude = 0;
  double hz = 0;
  double offset = 0;
};

/// A periodic wave between two levels; Shape tells which wave.
template <class Shape>
struct LevelWave {
  double low = 0;
  double high = 0;
  double hz = 0;
};

/// Rises from low to high in the first half of each period, falls back in the second.
using Triangle = LevelWave<struct TriangleShape>;

struct Dc {
  double volts = 0;
};

/// High for the first half of each period, low for the second.
using Square = LevelWave<struct SquareShape>;

/// Rises from low towards high over each period, then drops back to low.
using Sawtooth = LevelWave<struct SawtoothShape>;

/// offset + amplitude * u, u uniform in [-1, 1): a different value for each
/// record, made from the seed and the record's index.
struct Noise {
  double amplitude = 0;
  double offset = 0;
  std::uint64_t seed = 0;
};

using Signal = std::variant<Sine, Triangle, Dc, Square, Sawtooth, Noise>;

/// The fraction of a period completed at record `record` of a stream of
/// `rate` records per second (record 0 at time 0). Whole seconds and the rest
/// are scaled apart so that long runs keep the phase precise: the fraction of
/// `fmod(hz * whole, 1) + hz * (rest / rate)` where record = whole * rate + rest.
double Phase(double hz, std::uint64_t record, std::uint32_t rate);

/// Phase() from its parts: `secondCycles` is fmod(hz * whole, 1).
inline double PhaseInSecond(double secondCycles, double hz, std::uint32_t rest, std::uint32_t rate) {
  const double cycles = secondCycles + hz * (static_cast<double>(rest) / rate);
  return cycles - std::floor(cycles);
}

/// SplitMix64's finaliser.
inline std::uint64_t Mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

/// NoiseAt() for the key Mix64(seed).
inline double NoiseOfKey(std::uint64_t key, std::uint64_t record) {
  const std::uint64_t bits = Mix64(key + record * 0x9E3779B97F4A7C15u);
  return static_cast<double>(bits >> 11) * 0x1p-52 - 1;
}

/// The noise's u for `record`, uniform in [-1, 1): 53 bits of a counter-based
/// hash of the seed and the record index.
inline double NoiseAt(std::uint64_t seed, std::uint64_t record) { return NoiseOfKey(Mix64(seed), record); }

/// The voltage of `signal` at record `record` of a stream of `rate` records
/// per second (record 0 at time 0).
double VoltsAt(const Signal& signal, std::uint64_t record, std::uint32_t rate);

/// The voltage of a periodic shape at `phase`, a fraction of its period.
inline double VoltsAtPhase(const Sine& s, double phase) {
  return s.offset + s.amplitude * std::sin(2 * std::numbers::pi * phase);
}
inline double VoltsAtPhase(const Triangle& t, double phase) {
  const double span = t.high - t.low;
  return phase < 0.5 ? t.low + span * 2 * phase : t.high - span * (2 * phase - 1);
}
inline double VoltsAtPhase(const Square& s, double phase) { return phase < 0.5 ? s.high : s.low; }
inline double VoltsAtPhase(const Sawtooth& s, double phase) { return s.low + (s.high - s.low) * phase; }

inline double VoltsOfNoise(const Noise& n, std::uint64_t record) {
  return n.offset + n.amplitude * NoiseAt(n.seed, record);
}

/// The count the device reads for `volts` under `rangeCode`: the inverse of
/// the program's conversion (only the code's three low bits count), to the
/// nearest count, clipped at the rails 0 and 0xFFFF.
std::uint16_t VoltsToCounts(double volts, std::uint8_t rangeCode);

}  // namespace simulator
