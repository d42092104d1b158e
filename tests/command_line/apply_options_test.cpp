// Applying the command line to the main window: all of it, or none of it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/main_window.h"
#include "ui/unattended_run.h"

namespace {

// One command line and whether ApplyOptions should accept it; name labels the case in the test's
// name and in failure output.
struct TApplyCase {
  const char* name;
  std::vector<std::string> args;
  bool applies;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TApplyCase.
void PrintTo(const TApplyCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one of MainWindowTest.
class ApplyOptions_ : public MainWindowTest, public testing::WithParamInterface<TApplyCase> {};

TEST_P(ApplyOptions_, applies_every_option_or_none_when_one_is_wrong) {
  setenv("KELVUS_SIM", "device 2; device 5", 1);
  // The stored ranges 5 and 4 differ from the 3 and 6 asked for below, so a half-applied command
  // line shows.
  WriteKeyFile("REGEDIT4\n\"AD0Range\"=dword:00000005\n\"AD1Range\"=dword:00000004\n");
  const std::string stored = ReadKeyFile();
  CreateMainWindow();
  const auto parsed = ParseCommandLine(GetParam().args);
  ASSERT_TRUE(std::holds_alternative<TCommandLine>(parsed));

  const std::optional<std::string> error = ApplyOptions(std::get<TCommandLine>(parsed), *MainForm);

  // An empty optional means success, so !error is true exactly when the options were applied.
  EXPECT_EQ(!error, GetParam().applies) << error.value_or("");
  if (GetParam().applies) {
    EXPECT_EQ(MainForm->DeviceIndex, 5);
    EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), 3);
    EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:00000003\n\"AD1Range\"=dword:00000006\n");
  } else {
    // In second_range_bad, device 5 and range 3 are valid by themselves, yet the window must still
    // show 2 and 5.
    EXPECT_EQ(MainForm->DeviceIndex, 2);
    EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), 5);
    EXPECT_EQ(MainForm->AD1RangeRadios->ItemIndex(), 4);
    EXPECT_TRUE(MainForm->NoLogRadio->Checked());
    EXPECT_EQ(ReadKeyFile(), stored);
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ApplyOptions_,
    testing::Values(TApplyCase{"all_good", {"--device", "5", "--range0", "3", "--range1", "6", "--log", "x.csv"}, true},
                    TApplyCase{"second_range_bad",
                               {"--device", "5", "--range0", "3", "--range1", "bogus", "--log", "x.csv"},
                               false},
                    TApplyCase{"first_range_bad", {"--range0", "9", "--range1", "6"}, false},
                    TApplyCase{"device_not_listed", {"--range0", "3", "--range1", "6", "--device", "7"}, false}),
    [](const testing::TestParamInfo<TApplyCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
