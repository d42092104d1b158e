#pragma once
// The record's time field from its index, as the simulator makes it.

#include <cstdint>

namespace sigrok {

/// floor(k × 32,000,000 / rate) modulo 2^32, exact for every k; rate > 0.
std::uint32_t TimeField(std::uint64_t k, std::uint64_t rate) noexcept;

}  // namespace sigrok
