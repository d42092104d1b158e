#pragma once
// Which of a device's input windows a range code asks for.

#include <cstddef>
#include <optional>
#include <span>

#include "core/range_codes.h"

namespace sigrok {

/// An input window of the device, in volts.
struct TVoltWindow {
  double FLow;
  double FHigh;
};

/// A scope's window: `voltsPerDivision` × `divisions` wide, centred on 0 V.
TVoltWindow ScopeWindow(double voltsPerDivision, int divisions) noexcept;

/// The index of the narrowest window that covers the whole range of `code`,
/// or none when no window does.
std::optional<std::size_t> ChooseWindow(std::span<const TVoltWindow> windows, RangeCode code) noexcept;

}  // namespace sigrok
