/*
 * Converts record indexes to ticks: index 3 at rate 48,000 gives 2,000.
 */
#include "sigrok/time_field.h"

namespace sigrok {

std::uint32_t TimeField(std::uint64_t k, std::uint64_t rate) noexcept {
  constexpr unsigned __int128 kTicksPerSecond = 32'000'000;
  return static_cast<std::uint32_t>(k * kTicksPerSecond / rate);
}

}  // namespace sigrok
