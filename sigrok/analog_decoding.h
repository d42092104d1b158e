#pragma once
// Values of an analog packet's payload, decoded by hand: libsigrok's own
// helper in 0.5.2 converts only single-precision floats.

#include <cstdint>
#include <span>
#include <vector>

namespace sigrok {

/// How a payload's values are stored, as an analog packet's encoding says.
struct TAnalogEncoding {
  std::uint8_t FUnitSize;  // bytes per value
  bool FIsFloat;
  bool FIsSigned;
  bool FIsBigEndian;
  std::int64_t FScaleP = 1;  // value = raw × p/q + offset p/q
  std::uint64_t FScaleQ = 1;
  std::int64_t FOffsetP = 0;
  std::uint64_t FOffsetQ = 1;
};

/// Whether values of `encoding` can be decoded: floats of 4 or 8 bytes,
/// integers of 1, 2, 4 or 8, and a scale and offset with non-zero divisors.
bool CanDecode(const TAnalogEncoding& encoding) noexcept;

/// Appends the values of `payload`'s whole values to `out`, in volts (or
/// whatever unit the packet carries). `encoding` must be decodable.
void DecodeAnalog(std::span<const std::uint8_t> payload, const TAnalogEncoding& encoding, std::vector<double>& out);

}  // namespace sigrok
