#include "core/range_codes.h"

double CountsToVolts(std::uint16_t count, RangeCode code) noexcept {
  // Single-precision constants, double intermediates: every step is exact
  // for all 65536 counts, so the result is the formula's value.
  constexpr float Scale = 1.0f / 65536.0f;
  constexpr float Two = 2.0f;
  constexpr float Five = 5.0f;
  constexpr float One = 1.0f;
  double x = static_cast<double>(count) * Scale;
  if (code & 1) x = x * Two - One;
  if (!(code & 2)) x = x * Two;
  if (!(code & 4)) x = x * Five;
  return x;
}
