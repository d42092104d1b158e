/*
 * Checks how a channel's range code is matched to one of a device's voltage windows. ScopeWindow
 * builds windows from volts per division and MeterWindow from a range's name; ChooseWindow then
 * returns the index of the narrowest window that covers the range, or nothing when none does.
 */
#include "sigrok/range_chooser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sigrok::ChooseWindow;
using sigrok::ScopeWindow;

// hantek-6xxx: 0.1, 0.25, 0.5 and 1 V/div over 10 divisions.
const std::vector<sigrok::TVoltWindow> kHantek6xxx = {ScopeWindow(0.1, 10), ScopeWindow(0.25, 10), ScopeWindow(0.5, 10),
                                                      ScopeWindow(1.0, 10)};

// FWindow is an index into kHantek6xxx, whose windows run from ±0.5 V at 0 to ±5 V at 3.
struct TChoice {
  RangeCode FCode;
  std::optional<std::size_t> FWindow;
};

class ChooseWindowOnHantek : public testing::TestWithParam<TChoice> {};

TEST_P(ChooseWindowOnHantek, picks_the_narrowest_window_that_covers_the_range) {
  EXPECT_EQ(ChooseWindow(kHantek6xxx, GetParam().FCode), GetParam().FWindow);
}

// 0-10V and ±10V exceed the widest window (±5 V); ±5V and 0-5V need it all;
// ±2V fits ±2.5 V; ±1V and 0-1V fit ±1.25 V.
INSTANTIATE_TEST_SUITE_P(RangeCodes, ChooseWindowOnHantek,
                         testing::Values(TChoice{0, std::nullopt}, TChoice{1, std::nullopt}, TChoice{2, 3},
                                         TChoice{3, 3}, TChoice{4, 2}, TChoice{5, 2}, TChoice{6, 1}, TChoice{7, 1}));

// The ±1.25 V window is at index 1 of four, so reversing the list moves it to index 2. Taking the
// first window that covers the range would give 0 here.
TEST(ChooseWindow, does_not_depend_on_the_order_of_the_windows) {
  const std::vector<sigrok::TVoltWindow> reversed(kHantek6xxx.rbegin(), kHantek6xxx.rend());
  EXPECT_EQ(ChooseWindow(reversed, 7), 2u);
}

struct TMeterRange {
  const char* FName;
  std::optional<double> FVolts;  // the window's upper end
};

class MeterWindowOf : public testing::TestWithParam<TMeterRange> {};

TEST_P(MeterWindowOf, reads_a_range_in_volts_and_nothing_else) {
  const auto window = sigrok::MeterWindow(GetParam().FName);
  // Both sides must agree on whether there is a window before either is dereferenced below.
  ASSERT_EQ(window.has_value(), GetParam().FVolts.has_value());
  if (!window) return;
  EXPECT_DOUBLE_EQ(window->FHigh, *GetParam().FVolts);
  EXPECT_DOUBLE_EQ(window->FLow, -*GetParam().FVolts);
}

// The space before the unit is optional and a prefix scales the value, so "200 mV" ends at 0.2. A
// current, a name without a number and a range of zero volts give no window.
INSTANTIATE_TEST_SUITE_P(Names, MeterWindowOf,
                         testing::Values(TMeterRange{"200 mV", 0.2}, TMeterRange{"2V", 2.0},
                                         TMeterRange{"20 V DC", 20.0}, TMeterRange{"1kV", 1000.0},
                                         TMeterRange{"2 mA", std::nullopt}, TMeterRange{"Auto", std::nullopt},
                                         TMeterRange{"0 V", std::nullopt}));

TEST(ChooseWindow, picks_a_meters_range_from_its_names) {
  std::vector<sigrok::TVoltWindow> meter;
  // Windows are pushed in the order of the names, so the index that ChooseWindow returns is also
  // the index of the name.
  for (const char* name : {"200 mV", "2 V", "20 V", "200 V"}) meter.push_back(*sigrok::MeterWindow(name));
  EXPECT_EQ(ChooseWindow(meter, 7), 1u);  // ±1V in ±2 V
  EXPECT_EQ(ChooseWindow(meter, 0), 2u);  // 0-10V in ±20 V
}

}  // namespace
