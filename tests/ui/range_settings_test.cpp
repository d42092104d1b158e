/*
 * Checks how the two range selections are stored in the key file and restored from it. Each test
 * sets up a key file or leaves it out, creates the main window, which restores the selections, and
 * then compares the radio groups and the file's exact bytes. Together the tests pin down that
 * start-up does not write, that a change writes both channels, and that a value that cannot be
 * read or stored raises no message.
 */
#include "ui/range_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/framework/operator_input.h"
#include "tests/ui/main_window.h"

namespace {

struct TRestoreCase {
  const char* Name;
  std::optional<std::string> File;  // the key file; nullopt: none
  int AD0, AD1;                     // selected items after start-up
};

void PrintTo(const TRestoreCase& c, std::ostream* os) { *os << c.Name; }

class RestoredRanges : public MainWindowTest, public testing::WithParamInterface<TRestoreCase> {};

// The list of files is compared as well as the content, so a key file created by the start-up
// would be noticed even in the cases that begin without one.
TEST_P(RestoredRanges, select_the_stored_items_and_write_nothing_back) {
  if (GetParam().File) WriteKeyFile(*GetParam().File);
  const auto filesBefore = Files();
  CreateMainWindow();
  EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), GetParam().AD0);
  EXPECT_EQ(MainForm->AD1RangeRadios->ItemIndex(), GetParam().AD1);
  EXPECT_EQ(Files(), filesBefore);
  if (GetParam().File) {
    EXPECT_EQ(ReadKeyFile(), *GetParam().File);
  }
  EXPECT_TRUE(FBoxes.empty());
}

// The groups have items 0 to 7, so 9 is bounded to 7, while ffffffff (-1) and fffffffb (-5) both
// select nothing. A missing, mistyped, overlong or damaged value falls back to item 1 for its own
// channel, and a file without a valid header does so for both. The case names become part of the
// test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, RestoredRanges,
    testing::Values(
        TRestoreCase{"no_key", std::nullopt, 1, 1},
        TRestoreCase{"five_and_zero", "REGEDIT4\n\"AD0Range\"=dword:00000005\n\"AD1Range\"=dword:00000000\n", 5, 0},
        TRestoreCase{"nine_is_bounded_to_seven", "REGEDIT4\n\"AD0Range\"=dword:00000009\n\"AD1Range\"=dword:00000003\n",
                     7, 3},
        TRestoreCase{"minus_one_and_minus_five_select_nothing",
                     "REGEDIT4\n\"AD0Range\"=dword:ffffffff\n\"AD1Range\"=dword:fffffffb\n", -1, -1},
        TRestoreCase{"a_string_value_selects_item_1", "REGEDIT4\n\"AD0Range\"=\"5\"\n\"AD1Range\"=dword:00000004\n", 1,
                     4},
        TRestoreCase{"a_missing_value_selects_item_1_for_its_channel_only", "REGEDIT4\n\"AD0Range\"=dword:00000006\n",
                     6, 1},
        TRestoreCase{"a_value_longer_than_four_bytes_selects_item_1",
                     "REGEDIT4\n\"AD0Range\"=hex(4):02,00,00,00,00\n\"AD1Range\"=dword:00000002\n", 1, 2},
        TRestoreCase{"a_damaged_line_loses_only_its_value",
                     "REGEDIT4\n\"AD0Range\"=dword:zz\n\"AD1Range\"=dword:00000002\n", 1, 2},
        TRestoreCase{"a_damaged_file_reads_as_no_key", "\177ELF\x01\x02garbage\n\"AD0Range\"=dword:00000005\n", 1, 1},
        TRestoreCase{"an_empty_file_reads_as_no_key", "", 1, 1}),
    [](const testing::TestParamInfo<TRestoreCase>& paramInfo) { return paramInfo.param.Name; });

using StoredRanges = MainWindowTest;

// Channel 1 was not touched, yet its default item 1 is written along with the new item of channel
// 0.
TEST_F(StoredRanges, the_first_change_creates_the_key_with_both_values) {
  CreateMainWindow();
  EXPECT_TRUE(OperatorPickItem(*MainForm->AD0RangeRadios, 3));
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:00000003\n\"AD1Range\"=dword:00000001\n");
}

TEST_F(StoredRanges, picking_the_selected_item_stores_nothing) {
  CreateMainWindow();
  EXPECT_TRUE(OperatorPickItem(*MainForm->AD1RangeRadios, 1));
  EXPECT_TRUE(Files().empty());
}

// The stored fffffffb is -5. It selects nothing, and the next save writes the group's actual
// index, -1, in its place. The second start then shows that -1 is restored as no selection.
TEST_F(StoredRanges, a_group_without_selection_is_saved_as_minus_one_and_restores_as_none) {
  WriteKeyFile("REGEDIT4\n\"AD0Range\"=dword:fffffffb\n\"AD1Range\"=dword:00000000\n");
  CreateMainWindow();
  EXPECT_TRUE(OperatorPickItem(*MainForm->AD1RangeRadios, 2));
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:ffffffff\n\"AD1Range\"=dword:00000002\n");
  // The first application is destroyed before the next is made. CreateMainWindow by itself would
  // construct the new one while the old one still existed.
  FApplication.reset();
  CreateMainWindow();
  EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), -1);
  EXPECT_EQ(MainForm->AD1RangeRadios->ItemIndex(), 2);
}

// The file begins with the channels in reverse order and another value between them. That value
// survives the save, and the 9 of channel 0 comes back as 7 although only channel 1 was picked.
TEST_F(StoredRanges, changing_channel_1_rewrites_ad0range_first) {
  WriteKeyFile("REGEDIT4\n\"AD1Range\"=dword:00000000\n\"Other\"=\"kept\"\n\"AD0Range\"=dword:00000009\n");
  CreateMainWindow();
  EXPECT_TRUE(OperatorPickItem(*MainForm->AD1RangeRadios, 2));
  // Both were deleted and appended again, AD0Range first; channel 0 holds
  // its bounded item now.
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"Other\"=\"kept\"\n\"AD0Range\"=dword:00000007\n\"AD1Range\"=dword:00000002\n");
}

// Storing hangs on the change of the index and not on operator input, so code that sets a range
// after start-up also changes the file.
TEST_F(StoredRanges, setting_a_range_from_code_after_start_up_stores_it_too) {
  CreateMainWindow();
  MainForm->AD1RangeRadios->SetItemIndex(6);
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:00000001\n\"AD1Range\"=dword:00000006\n");
}

TEST_F(StoredRanges, a_configuration_folder_that_cannot_be_written_stores_nothing_and_shows_nothing) {
  // An ordinary file stands where a parent folder is needed, so the folder cannot be created,
  // whoever runs the test. The new path is set before the window is created.
  std::ofstream(FRoot / "file") << "not a folder";
  setenv("XDG_CONFIG_HOME", (FRoot / "file" / "config").c_str(), 1);
  CreateMainWindow();
  EXPECT_TRUE(OperatorPickItem(*MainForm->AD0RangeRadios, 4));
  EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), 4);
  EXPECT_EQ(Files(), std::vector<std::filesystem::path>{FRoot / "file"});
  EXPECT_TRUE(FBoxes.empty());
  EXPECT_EQ(MainForm->LogMemo->Lines().Count(), 0);
}

TEST_F(StoredRanges, a_read_only_configuration_folder_stores_nothing_and_shows_nothing) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  WriteKeyFile("REGEDIT4\n\"AD0Range\"=dword:00000002\n");
  // Without write permission the folder can still be searched and its file read, but no file can
  // be created or replaced in it.
  std::filesystem::permissions(KeyFile().parent_path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  CreateMainWindow();
  EXPECT_TRUE(OperatorPickItem(*MainForm->AD0RangeRadios, 4));
  // Access is given back here because TearDown restores it for the root folder alone, not for this
  // one below it.
  std::filesystem::permissions(KeyFile().parent_path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadKeyFile(), "REGEDIT4\n\"AD0Range\"=dword:00000002\n");
  EXPECT_TRUE(FBoxes.empty());
}

// A disabled group refuses the pick, so there is no change of index and no key file is created.
TEST_F(StoredRanges, disabled_range_groups_take_no_pick_and_store_nothing) {
  CreateMainWindow();
  MainForm->AD0RangeRadios->SetEnabled(false);
  EXPECT_FALSE(OperatorPickItem(*MainForm->AD0RangeRadios, 0));
  EXPECT_TRUE(Files().empty());
}

}  // namespace
