#pragma once
// Range codes of the two A/D channels and the conversion of raw counts to volts.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

/// Item index 0-7 of a channel's input range. Only bits 0-2 are consulted:
/// bit 0 set = bipolar, bit 1 clear = span x2, bit 2 clear = span x5.
using RangeCode = std::uint8_t;

/// The ranges' captions by range code, in Windows-1252 ("\261" is 0xB1, the plus-minus sign).
inline constexpr std::array<const char*, 8> kRangeCaptions = {"0-10V", "\26110V", "0-5V", "\2615V",
                                                              "0-2V",  "\2612V",  "0-1V", "\2611V"};

/// The range code a text names (UTF-8): a digit "0"-"7", or a caption in any
/// letter case, with "±" also written "+-" at its start. None for anything else.
std::optional<RangeCode> ParseRange(std::string_view text);

/// The range code of an item index of a list of the ranges (items stand in
/// the order of their codes). No item (-1) gives 255, whose bits 0-2 the
/// device and the conversion read as code 7.
constexpr RangeCode RangeCodeOfItem(int item) { return static_cast<RangeCode>(item); }

/// Volts of a raw count under a range code. Pure and exact: every result is
/// the range's formula without rounding; a bipolar zero is +0.
double CountsToVolts(std::uint16_t count, RangeCode code) noexcept;
