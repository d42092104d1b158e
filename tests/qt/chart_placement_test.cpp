// Where the chart's window goes beside the main window, on screens of
// several sizes; 150 % scaling is a smaller screen in logical pixels.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/qt/window_area.h"
#include "platform/qtchart/chart_placement.h"

namespace {

// One screen layout and the placement it must give. Rectangles are x, y, width, height, so a form
// at 100 that is 220 wide ends at 320, and the chart beside it starts at 328 after the gap.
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
  // On the 1280-wide screen with the form at 100, 1280 - 328 = 952 pixels are left on the right,
  // so a wished width of 1249 is cut to 952. With the form at 1500 on 1920, the right has only
  // 192, and the chart goes left at full width: 1500 - 8 - 764 = 728.
  const TChartPlacement placement = PlaceChart(
      {.Area = c.Area, .Form = c.Form, .Wanted = c.Wanted, .Smallest = {420, 240}, .Narrowest = 480, .Gap = 8});
  EXPECT_EQ(placement.Frame, c.Expected) << placement.Frame.x() << "," << placement.Frame.y() << " "
                                         << placement.Frame.width() << "x" << placement.Frame.height();
  // Narrowest is a wish, Smallest a limit. On 1100 the sides offer 472 and 392: neither reaches
  // 480, but 472 is still above 420, so the chart goes right. On 800 they offer 272 and 292, both
  // too little, and the side is None.
  EXPECT_EQ(placement.Side, c.Side);
  EXPECT_TRUE(c.Area.contains(placement.Frame));
  // With None the chart covers the form, so being apart can be asked only of a chart that has a
  // side.
  if (c.Side != TChartSide::None) {
    EXPECT_FALSE(placement.Frame.intersects(c.Form));
  }
}

std::string CaseName(const testing::TestParamInfo<TPlacementCase>& param) {
  std::string name;
  // GoogleTest takes only letters, digits and underscores in these names and wants them unique
  // within a suite, so two cases must differ in more than punctuation. The cast is needed because
  // isalnum() is undefined for negative char values.
  for (const char* p = param.param.Name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Screens, ChartPlacement, testing::ValuesIn(kCases), CaseName);

// ---- The form may make room ----

struct TMovableCase {
  const char* Name;
  QRect Area, Form;
  QSize Wanted;
  // ExpectedForm equals Form in the cases where the form must stay put.
  QRect Expected, ExpectedForm;
  TChartSide Side;
};

// The form's frame 220 x 506, put in the middle of the screen by the program;
// the chart's frame wished 768 x 506. 150 % scaling takes a logical pixel off
// the area's width and height, as FreeArea() does.
const TMovableCase kMovableCases[] = {
    {"1024 x 768 at 150 %: the pair side by side",
     {0, 0, 682, 511},
     {231, 2, 220, 506},
     {768, 506},
     {228, 2, 454, 506},
     {0, 2, 220, 506},
     TChartSide::Right},
    {"1280 x 1024 at 150 %: the pair side by side",
     {0, 0, 852, 682},
     {316, 88, 220, 506},
     {768, 506},
     {228, 88, 624, 506},
     {0, 88, 220, 506},
     TChartSide::Right},
    {"1280 x 1024 at 100 %: the chart wider once the form moves left",
     {0, 0, 1280, 1024},
     {530, 259, 220, 506},
     {768, 506},
     {370, 259, 768, 506},
     {142, 259, 220, 506},
     TChartSide::Right},
    {"1920 x 1080 at 100 %: room enough, nothing moves",
     {0, 0, 1920, 1080},
     {850, 287, 220, 506},
     {768, 506},
     {1078, 287, 768, 506},
     {850, 287, 220, 506},
     TChartSide::Right},
    {"no room for both: over the form, which stays",
     {0, 0, 600, 500},
     {190, 0, 220, 506},
     {768, 506},
     {0, 0, 600, 500},
     {190, 0, 220, 506},
     TChartSide::None},
};

class ChartPlacementMovingTheForm : public testing::TestWithParam<TMovableCase> {};

TEST_P(ChartPlacementMovingTheForm, puts_both_whole_on_the_screen_and_apart) {
  const TMovableCase& c = GetParam();
  // Form, gap and wished chart take 220 + 8 + 768 = 996 pixels. On 1280 the pair is centred: the
  // form goes to (1280 - 996) / 2 = 142 and the chart to 370. On 682 the pair is too wide, so the
  // form goes to 0 and the chart gets the remaining 682 - 228 = 454, which is still above 420.
  const TChartPlacement placement = PlaceChart({.Area = c.Area,
                                                .Form = c.Form,
                                                .Wanted = c.Wanted,
                                                .Smallest = {420, 240},
                                                .Narrowest = 480,
                                                .Gap = 8,
                                                .FormMovable = true});
  EXPECT_EQ(placement.Frame, c.Expected) << placement.Frame.x() << "," << placement.Frame.y() << " "
                                         << placement.Frame.width() << "x" << placement.Frame.height();
  EXPECT_EQ(placement.Form, c.ExpectedForm) << placement.Form.x() << "," << placement.Form.y();
  // On 1920 the 842 pixels right of the form already hold the chart, so the form is not moved. On
  // 600 even a form at 0 would leave only 372, below 420, hence None.
  EXPECT_EQ(placement.Side, c.Side);
  EXPECT_TRUE(c.Area.contains(placement.Frame));
  // The form is checked only here because in the None case it is 506 high on an area of 500 and
  // cannot be whole.
  if (c.Side != TChartSide::None) {
    EXPECT_FALSE(placement.Frame.intersects(placement.Form));
    EXPECT_TRUE(c.Area.contains(placement.Form));
  }
}

// Does the same as CaseName() for any case type with a Name member; the names must again stay
// unique after the replacement.
template <class TCase>
std::string NameOf(const testing::TestParamInfo<TCase>& param) {
  std::string name;
  for (const char* p = param.param.Name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Screens, ChartPlacementMovingTheForm, testing::ValuesIn(kMovableCases), NameOf<TMovableCase>);

// ---- A run's window ----

struct TRunWindowCase {
  const char* Name;
  // An empty KeepClear stands for a run window that has no main window to avoid.
  QRect Area, KeepClear;
  QRect Expected;
};

// The run window's frame wished 904 x 586, its smallest 300 x 200.
const TRunWindowCase kRunWindowCases[] = {
    {"alone at 100 %: in the middle", {0, 0, 1280, 1024}, {}, {188, 219, 904, 586}},
    {"alone on 1024 x 768 at 150 %: as large as the screen", {0, 0, 682, 511}, {}, {0, 0, 682, 511}},
    {"alone on 1280 x 1024 at 150 %", {0, 0, 852, 682}, {}, {0, 48, 852, 586}},
    {"beside the main window moved left at 150 %", {0, 0, 682, 511}, {0, 2, 220, 506}, {228, 0, 454, 511}},
    {"left of a main window at the right", {0, 0, 1280, 1024}, {1000, 100, 220, 506}, {88, 100, 904, 586}},
    {"right of a main window in the middle at 100 %", {0, 0, 1280, 1024}, {530, 259, 220, 506}, {758, 259, 522, 586}},
};

class RunWindowPlacement : public testing::TestWithParam<TRunWindowCase> {};

TEST_P(RunWindowPlacement, stands_whole_on_the_screen_clear_of_the_main_window) {
  const TRunWindowCase& c = GetParam();
  // Alone, the window is centred: (1280 - 904) / 2 = 188 and (1024 - 586) / 2 = 219. With the main
  // window at 530, both sides offer 522 pixels, and the right one is taken. On a height of 511 the
  // wished 586 is cut, and the top moves from 2 to 0.
  const QRect frame = PlaceRunWindow(
      {.Area = c.Area, .Form = c.KeepClear, .Wanted = {904, 586}, .Smallest = {300, 200}, .Narrowest = 300, .Gap = 8});
  EXPECT_EQ(frame, c.Expected) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  EXPECT_TRUE(c.Area.contains(frame));
  // QRect::intersects() is false for a null rectangle, so this holds by itself in the cases
  // without a main window.
  EXPECT_FALSE(frame.intersects(c.KeepClear));
}

INSTANTIATE_TEST_SUITE_P(Screens, RunWindowPlacement, testing::ValuesIn(kRunWindowCases), NameOf<TRunWindowCase>);

// ---- Any window brought onto the screen ----

TEST(FitOnArea, keeps_a_frame_whole_on_the_area_moving_it_the_least) {
  struct TCase {
    QRect Frame, Area, Expected;
  };
  const TCase cases[] = {
      {{231, -10, 220, 540}, {0, 0, 682, 511}, {231, 0, 220, 511}},  // taller than 768 at 150 %
      {{600, 100, 220, 506}, {0, 0, 682, 511}, {462, 5, 220, 506}},  // off the right and the bottom
      {{-50, 40, 300, 300}, {0, 30, 800, 570}, {0, 40, 300, 300}},   // a panel at the top
      {{10, 10, 300, 300}, {0, 0, 800, 600}, {10, 10, 300, 300}},    // whole already
      {{10, 10, 2000, 2000}, {0, 0, 800, 600}, {0, 0, 800, 600}},    // larger every way
  };
  for (const TCase& c : cases) {
    // A frame larger than the area is cut to it, then moved only as far as needed. The frame at
    // 600, 100 would end at 820 and 606 on an area of 682 x 511, so it goes to 682 - 220 = 462 and
    // 511 - 506 = 5.
    const QRect fitted = FitOnArea(c.Frame, c.Area);
    EXPECT_EQ(fitted, c.Expected) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x" << fitted.height();
  }
}

}  // namespace
