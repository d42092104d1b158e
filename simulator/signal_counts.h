#pragma once
// One channel's counts: what the device reads of its signal at each record,
// VoltsToCounts(VoltsAt(signal, k, rate), rangeCode), made fast enough for
// the highest rate without changing a single count.

#include <cstddef>
#include <cstdint>

#include "simulator/signal.h"

namespace simulator {

class SineTable;

class SignalCounts {
 public:
  SignalCounts(const Signal& signal, std::uint8_t rangeCode, std::uint32_t rate);

  /// The count at record k, by the formula itself.
  std::uint16_t At(std::uint64_t k) const;

  /// The counts of records first .. first + count - 1, each written
  /// little-endian at out, out + stride, out + 2 * stride, ...: the same as
  /// At() of each. They are worked out the fast way (the second stepped, the
  /// phase and the count multiplied rather than divided, a sine from a
  /// table), and by the formula wherever the fast way comes too near a
  /// change of count to be sure of it.
  void Fill(std::uint64_t first, std::size_t count, std::uint8_t* out, std::size_t stride) const;

 private:
  /// The fast way's constants: count = floor(volts * scale + bias), unless
  /// the phase or the count is too near a change of count to be sure of it.
  struct FastWay {
    double scale;
    double phaseMargin;
    double countMargin;  // a count's margin; at 0.25 and above, the formula decides every count
    double lowBias;      // bias - countMargin
    double highBias;     // bias + countMargin
    const SineTable* sines;
    double turnCos = 1;  // a sine's turn from one record to the next
    double turnSin = 0;

    bool Usable() const { return countMargin < 0.25; }
    /// The count at `cycles` periods from the start, or -1 when the formula must decide.
    template <class Shape>
    int CountAt(const Shape& shape, double cycles) const;
    /// The count for `volts`, or -1 when the formula must decide.
    int Count(double volts) const;
    /// The fraction of `cycles`; false when the formula must decide.
    bool Phase(double cycles, double& phase) const;
    /// Whether the phase may lie on the other side of a jump of the shape.
    bool NearJump(const Square&, double phase) const;
    bool NearJump(const Sawtooth&, double phase) const;
    template <class Shape>
    bool NearJump(const Shape&, double phase) const;
  };

  template <class Shape>
  void FillPeriodic(const Shape& shape, std::uint64_t first, std::size_t count, std::uint8_t* out,
                    std::size_t stride) const;
  void FillSine(const Sine& sine, std::uint64_t first, std::size_t count, std::uint8_t* out, std::size_t stride) const;
  void FillNoise(const Noise& noise, std::uint64_t first, std::size_t count, std::uint8_t* out,
                 std::size_t stride) const;

  Signal FSignal;
  std::uint32_t FRate;
  std::uint8_t FRangeCode;
  FastWay FFast;
};

}  // namespace simulator
