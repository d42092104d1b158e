/*
 * Decodes packed integers or floats of either byte order into doubles and applies a rational scale
 * and offset. CanDecode must have accepted the encoding before DecodeAnalog is called, because the
 * decoding divides by the unit size and both divisors without checking them.
 */
#include "sigrok/analog_decoding.h"

#include <bit>

namespace sigrok {

namespace {

std::uint64_t ReadUnsigned(const std::uint8_t* p, unsigned size, bool bigEndian) noexcept {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    // Takes the most significant byte first in either order, so the result does not depend on the
    // host: bytes 34 12 in little-endian order give 0x1234.
    const unsigned byte = bigEndian ? i : size - 1 - i;
    value = (value << 8) | p[byte];
  }
  return value;
}

double RawValue(const std::uint8_t* p, const TAnalogEncoding& e) noexcept {
  const std::uint64_t bits = ReadUnsigned(p, e.FUnitSize, e.FIsBigEndian);
  if (e.FIsFloat && e.FUnitSize == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
  if (e.FIsFloat) return std::bit_cast<double>(bits);
  if (!e.FIsSigned) return static_cast<double>(bits);
  // Moves the value's sign bit to bit 63, and the signed shift back copies it down. For one byte
  // the shift is 56, and 0xFF becomes -1.
  const unsigned shift = 64 - 8 * e.FUnitSize;  // sign-extend
  return static_cast<double>(static_cast<std::int64_t>(bits << shift) >> shift);
}

// With an offset numerator of 0 the offset's divisor does not matter.
bool Unscaled(const TAnalogEncoding& e) noexcept { return e.FScaleP == 1 && e.FScaleQ == 1 && e.FOffsetP == 0; }

}  // namespace

bool CanDecode(const TAnalogEncoding& e) noexcept {
  const bool sizeOk = e.FIsFloat ? (e.FUnitSize == 4 || e.FUnitSize == 8)
                                 : (e.FUnitSize == 1 || e.FUnitSize == 2 || e.FUnitSize == 4 || e.FUnitSize == 8);
  return sizeOk && e.FScaleQ != 0 && e.FOffsetQ != 0;
}

void DecodeAnalog(std::span<const std::uint8_t> payload, const TAnalogEncoding& e, std::vector<double>& out) {
  // Bytes left over after the last whole value are ignored: 7 bytes of 2-byte values give 3.
  const std::size_t count = payload.size() / e.FUnitSize;
  const std::size_t first = out.size();
  out.resize(first + count);
  for (std::size_t i = 0; i < count; ++i) out[first + i] = RawValue(payload.data() + i * e.FUnitSize, e);
  if (Unscaled(e)) return;  // the common case stays exact and quick
  const double scale = static_cast<double>(e.FScaleP) / static_cast<double>(e.FScaleQ);
  const double offset = static_cast<double>(e.FOffsetP) / static_cast<double>(e.FOffsetQ);
  // Starts at `first`, so values that were in `out` before the call are not scaled again.
  for (std::size_t i = first; i < out.size(); ++i) out[i] = out[i] * scale + offset;
}

}  // namespace sigrok
