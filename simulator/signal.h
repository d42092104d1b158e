#pragma once
// Simulated input voltages, and the device's reading of them as counts.

#include <cstdint>
#include <variant>

namespace simulator {

/// offset + amplitude * sin(2 pi hz t)
struct Sine {
  double amplitude = 0;
  double hz = 0;
  double offset = 0;
};

/// Rises from low to high in the first half of each period, falls back in the second.
struct Triangle {
  double low = 0;
  double high = 0;
  double hz = 0;
};

struct Dc {
  double volts = 0;
};

using Signal = std::variant<Sine, Triangle, Dc>;

/// The voltage of `signal` at record `record` of a stream of `rate` records
/// per second (record 0 at time 0).
double VoltsAt(const Signal& signal, std::uint64_t record, std::uint32_t rate);

/// The count the device reads for `volts` under `rangeCode`: the inverse of
/// the program's conversion (only the code's three low bits count), to the
/// nearest count, clipped at the rails 0 and 0xFFFF.
std::uint16_t VoltsToCounts(double volts, std::uint8_t rangeCode);

}  // namespace simulator
