#include "sigrok/range_chooser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sigrok::ChooseWindow;
using sigrok::ScopeWindow;

// hantek-6xxx: 0.1, 0.25, 0.5 and 1 V/div over 10 divisions.
const std::vector<sigrok::TVoltWindow> kHantek6xxx = {ScopeWindow(0.1, 10), ScopeWindow(0.25, 10), ScopeWindow(0.5, 10),
                                                      ScopeWindow(1.0, 10)};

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

TEST(ChooseWindow, does_not_depend_on_the_order_of_the_windows) {
  const std::vector<sigrok::TVoltWindow> reversed(kHantek6xxx.rbegin(), kHantek6xxx.rend());
  EXPECT_EQ(ChooseWindow(reversed, 7), 2u);
}

}  // namespace
