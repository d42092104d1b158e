#pragma once
// Which of a device's input windows a range code asks for.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/range_codes.h"

namespace sigrok {

/// An input window of the device, in volts.
struct TVoltWindow {
  double FLow;
  double FHigh;
};

/// A scope's window: `voltsPerDivision` × `divisions` wide, centred on 0 V.
TVoltWindow ScopeWindow(double voltsPerDivision, int divisions) noexcept;

/// A meter's range as libsigrok names it ("200 mV", "2V", "20 V DC"): the
/// window from minus to plus that many volts; none for a range in another
/// unit or for automatic ranging.
std::optional<TVoltWindow> MeterWindow(std::string_view name) noexcept;

/// The index of the narrowest window that covers the whole range of `code`,
/// or none when no window does.
std::optional<std::size_t> ChooseWindow(std::span<const TVoltWindow> windows, RangeCode code) noexcept;

}  // namespace sigrok
