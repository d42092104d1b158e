// Where the chart's window goes beside the main window, on screens of
// several sizes; 150 % scaling is a smaller screen in logical pixels.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/qtchart/chart_placement.h"

namespace {

struct TPlacementCase {
  const char* Name;
  QRect Area, Form;
  QSize Wanted;
  QRect Expected;
  TChartSide Side;
};

// A form of 216 x 480 with a 2-pixel border and a 24-pixel title bar; the
// chart's smallest frame is 420 x 240, its narrowest wished 480; the gap 8.
const TPlacementCase kCases[] = {
    {"room on the right",
     {0, 0, 1920, 1080},
     {100, 100, 220, 506},
     {764, 506},
     {328, 100, 764, 506},
     TChartSide::Right},
    {"narrowed on the right",
     {0, 0, 1280, 1024},
     {100, 100, 220, 506},
     {1249, 766},
     {328, 100, 952, 766},
     TChartSide::Right},
    {"taller than the screen: as tall, its top moved up",
     {0, 0, 1280, 1024},
     {100, 400, 220, 506},
     {900, 2000},
     {328, 0, 900, 1024},
     TChartSide::Right},
    {"lower edge kept on the screen",
     {0, 0, 1280, 1024},
     {100, 600, 220, 506},
     {900, 740},
     {328, 284, 900, 740},
     TChartSide::Right},
    {"a panel at the top", {0, 30, 1280, 994}, {100, 0, 220, 506}, {900, 500}, {328, 30, 900, 500}, TChartSide::Right},
    {"left at full width when the right is too narrow",
     {0, 0, 1920, 1080},
     {1500, 100, 220, 506},
     {764, 506},
     {728, 100, 764, 506},
     TChartSide::Left},
    {"150 % of 1280 x 1024: 853 x 683 logical",
     {0, 0, 853, 683},
     {20, 20, 220, 506},
     {1249, 766},
     {248, 0, 605, 683},
     TChartSide::Right},
    {"the roomier side down to the smallest",
     {0, 0, 1100, 800},
     {400, 50, 220, 506},
     {764, 506},
     {628, 50, 472, 506},
     TChartSide::Right},
    {"no room either side: at the right edge",
     {0, 0, 800, 600},
     {300, 50, 220, 506},
     {764, 506},
     {36, 50, 764, 506},
     TChartSide::None},
};

class ChartPlacement : public testing::TestWithParam<TPlacementCase> {};

TEST_P(ChartPlacement, stands_whole_on_the_screen_beside_the_form_where_there_is_room) {
  const TPlacementCase& c = GetParam();
  const TChartPlacement placement = PlaceChart(
      {.Area = c.Area, .Form = c.Form, .Wanted = c.Wanted, .Smallest = {420, 240}, .Narrowest = 480, .Gap = 8});
  EXPECT_EQ(placement.Frame, c.Expected) << placement.Frame.x() << "," << placement.Frame.y() << " "
                                         << placement.Frame.width() << "x" << placement.Frame.height();
  EXPECT_EQ(placement.Side, c.Side);
  EXPECT_TRUE(c.Area.contains(placement.Frame));
  if (c.Side != TChartSide::None) {
    EXPECT_FALSE(placement.Frame.intersects(c.Form));
  }
}

std::string CaseName(const testing::TestParamInfo<TPlacementCase>& param) {
  std::string name;
  for (const char* p = param.param.Name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Screens, ChartPlacement, testing::ValuesIn(kCases), CaseName);

}  // namespace
