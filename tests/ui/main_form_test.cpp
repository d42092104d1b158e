/*
 * Checks the main window from the outside: its state at start-up, its layout, how it answers the
 * operator, and how it shows readings. The tests create the form through the MainWindowTest
 * fixture and then drive it with simulated operator input or posted messages, reading the results
 * back from the controls. Layout is checked twice, once against the program's own layout table and
 * once against figures written out here, so that a mistake in the table cannot pass unnoticed. The
 * readings tests also change the process's locale, which their fixture has to undo.
 */
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/framework/operator_input.h"
#include "platform/os/regional.h"
#include "tests/core/test_locales.h"
#include "tests/ui/main_window.h"
#include "ui/main_form_layout.h"
#include "ui/main_window_readings.h"

namespace {

using MainForm_ = MainWindowTest;

// With no stored settings both range groups fall back to item 1, the \xB1 10V entry, and restoring
// them must not count as a change that gets saved.
TEST_F(MainForm_, starts_stopped_with_no_log_and_both_ranges_at_plus_minus_ten_volts) {
  CreateMainWindow();
  TMainForm& form = *MainForm;
  EXPECT_EQ(Application->MainForm(), &form);
  EXPECT_EQ(form.ActiveControl(), form.StartButton);
  EXPECT_TRUE(form.NoLogRadio->Checked());
  EXPECT_FALSE(form.TimestampRadio->Checked());
  EXPECT_FALSE(form.GivenNameRadio->Checked());
  EXPECT_EQ(form.GivenNameEdit->Text(), "Log.csv");
  EXPECT_TRUE(form.StartButton->Enabled());
  EXPECT_FALSE(form.StopButton->Enabled());
  EXPECT_EQ(form.AD0RangeRadios->ItemIndex(), 1);
  EXPECT_EQ(form.AD1RangeRadios->ItemIndex(), 1);
  EXPECT_EQ(form.TimestampLabel->Caption(), "");
  EXPECT_EQ(form.ADCLabel0->Caption(), "");
  EXPECT_EQ(form.ADCLabel1->Caption(), "");
  EXPECT_EQ(form.LogMemo->Lines().Count(), 0);
  EXPECT_EQ(form.DeviceCombo->Items().Items(), (std::vector<std::string>{"[0] Simulated DAQ(8180)"}));
  EXPECT_EQ(form.DeviceCombo->ItemIndex(), 0);
  EXPECT_EQ(form.DeviceIndex, 0);
  // Restoring wrote nothing back and created no key.
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(FBoxes.empty());
}

TEST_F(MainForm_, with_no_device_opens_with_an_empty_device_list) {
  setenv("KELVUS_SIM", "nodevice", 1);
  CreateMainWindow();
  EXPECT_EQ(MainForm->DeviceCombo->Items().Count(), 0);
  // An empty list has no selection, and DeviceIndex is -1 as well. Start stays enabled all the
  // same.
  EXPECT_EQ(MainForm->DeviceCombo->ItemIndex(), -1);
  EXPECT_EQ(MainForm->DeviceIndex, -1);
  EXPECT_TRUE(MainForm->StartButton->Enabled());
}

TEST_F(MainForm_, picking_a_device_entry_selects_its_index_and_redetect_returns_to_the_first) {
  // The devices are given out of order to show that the list is sorted by device index. The name
  // with a bracket in it checks that the index is still found when the entry's text holds a second
  // closing bracket.
  setenv("KELVUS_SIM", "device 5 name=Five; device 2 name=Two]x", 1);
  CreateMainWindow();
  TMainForm& form = *MainForm;
  EXPECT_EQ(form.DeviceCombo->Items().Items(), (std::vector<std::string>{"[2] Two]x(8180)", "[5] Five(8180)"}));
  // DeviceIndex is the number in brackets, not the position in the list: position 0 holds device 2
  // and position 1 holds device 5.
  EXPECT_EQ(form.DeviceIndex, 2);
  EXPECT_TRUE(OperatorPickItem(*form.DeviceCombo, 1));
  EXPECT_EQ(form.DeviceIndex, 5);
  EXPECT_TRUE(OperatorClick(*form.DeviceDetectButton));
  EXPECT_EQ(form.DeviceCombo->ItemIndex(), 0);
  EXPECT_EQ(form.DeviceIndex, 2);
}

TEST_F(MainForm_, is_the_program_window_of_216_by_480_pixels) {
  CreateMainWindow();
  const TMainForm& form = *MainForm;
  EXPECT_EQ(form.Caption(), "Tarnwick");
  // The outer size includes the frame: 224 is 8 more than the client width of 216, and 507 is 27
  // more than the client height of 480.
  EXPECT_EQ(form.Width(), 224);
  EXPECT_EQ(form.Height(), 507);
  EXPECT_EQ(form.ClientWidth(), 216);
  EXPECT_EQ(form.Position(), poScreenCenter);
  EXPECT_EQ(form.BorderStyle(), bsSizeable);
  EXPECT_EQ(form.Color(), clBtnFace);
  EXPECT_EQ(form.Font().Name, "Tahoma");
  EXPECT_EQ(form.Font().Size, 8);
  // A negative height is the character height in pixels: 8 points at 96 pixels per inch is 8 * 96
  // / 72 = 10.67, rounded to 11.
  EXPECT_EQ(form.Font().Height, -11);
  EXPECT_EQ(form.Font().Color, clWindowText);
  EXPECT_EQ(form.Font().Style, 0);
  EXPECT_EQ(form.PixelsPerInch(), 96);
}

TEST_F(MainForm_, declares_its_controls_in_their_order) {
  CreateMainWindow();
  // This is the order of creation, not of position or parent: Label1, for instance, comes long
  // after the radio buttons that share its group.
  const std::vector<std::string> fields{"DeviceGroup",    "DeviceCombo",    "DeviceDetectButton", "LogGroup",
                                        "TimestampRadio", "GivenNameRadio", "GivenNameEdit",      "AD0RangeRadios",
                                        "Panel1",         "StartButton",    "StopButton",         "LogMemo",
                                        "Label1",         "AD1RangeRadios", "NoLogRadio",         "TimestampLabel",
                                        "ADCLabel0",      "ADCLabel1"};
  std::vector<std::string> created;
  for (int i = 0; i < MainForm->ComponentCount(); ++i) created.push_back(MainForm->Components(i)->Name());
  EXPECT_EQ(created, fields);
}

std::vector<std::string> ChildNames(const TWinControl& container) {
  std::vector<std::string> names;
  for (int i = 0; i < container.ControlCount(); ++i) names.push_back(container.Controls(i)->Name());
  return names;
}

TEST_F(MainForm_, groups_list_their_children_as_set_group_enabled_visits_them) {
  CreateMainWindow();
  // Label1 leads the list although it is created after the radio buttons, so the order of children
  // differs from the order of components. Code that walks a group by index sees this order.
  EXPECT_EQ(ChildNames(*MainForm->LogGroup),
            (std::vector<std::string>{"Label1", "TimestampRadio", "GivenNameRadio", "GivenNameEdit", "NoLogRadio"}));
  EXPECT_EQ(ChildNames(*MainForm->DeviceGroup), (std::vector<std::string>{"DeviceCombo", "DeviceDetectButton"}));
}

// Gives null both when no component has the name and when the component is not a control, so a
// caller can check one result for the two cases.
TControl* FindByName(const TForm& form, const std::string& name) {
  return dynamic_cast<TControl*>(form.FindComponent(name));
}

TEST_F(MainForm_, places_every_control_where_it_belongs) {
  CreateMainWindow();
  for (const TControlLayout& row : MainFormLayout()) {
    SCOPED_TRACE(row.Name);
    const TControl* control = FindByName(*MainForm, row.Name);
    // A fatal assertion, because the lines below dereference the control.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Parent()->Name(), row.Parent);
    // The device list's text is the selected device's, checked below.
    if (control != MainForm->DeviceCombo) {
      EXPECT_EQ(control->Caption(), row.Caption);
    }
    EXPECT_EQ(control->Left(), row.Left);
    EXPECT_EQ(control->Top(), row.Top);
    EXPECT_EQ(control->Width(), row.Width);
    EXPECT_EQ(control->Height(), row.Height);
    EXPECT_EQ(control->Align(), row.Align);
    // Anchors are compared for unaligned controls alone, as an aligned control takes its place
    // from its alignment.
    if (control->Align() == alNone) {
      EXPECT_EQ(control->Anchors(), row.Anchors);
    }
    // Tab order belongs to windowed controls. For others, such as labels, the cast gives null and
    // the table is expected to hold -1.
    const auto* windowed = dynamic_cast<const TWinControl*>(control);
    EXPECT_EQ(windowed == nullptr ? -1 : windowed->TabOrder(), row.TabOrder);
  }
  EXPECT_EQ(MainForm->DeviceCombo->Caption(), "[0] Simulated DAQ(8180)");
  for (const TRadioGroup* group : {MainForm->AD0RangeRadios, MainForm->AD1RangeRadios}) {
    EXPECT_EQ(group->Columns(), 4);
    // The byte \261 is the plus-minus sign in a single-byte code page. An octal escape ends after
    // three digits, so the 10V after it needs no split literal. Even items run from zero and odd
    // ones are their two-sided partners.
    EXPECT_EQ(group->Items().Items(),
              (std::vector<std::string>{"0-10V", "\26110V", "0-5V", "\2615V", "0-2V", "\2612V", "0-1V", "\2611V"}));
  }
  EXPECT_EQ(MainForm->DeviceCombo->Style(), csDropDownList);
  EXPECT_EQ(MainForm->DeviceCombo->ItemHeight(), 13);
  EXPECT_EQ(MainForm->Panel1->BevelOuter(), bvNone);
  EXPECT_EQ(MainForm->LogMemo->ScrollBars(), ssVertical);
}

// Left, top, width and height, in that order, so that a place can be compared in one expectation.
std::array<int, 4> PlaceOf(const TControl& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

// Seeded figures, so that a layout row changed by accident shows here.
TEST_F(MainForm_, keeps_the_seeded_client_size_places_and_captions) {
  CreateMainWindow();
  EXPECT_EQ(MainForm->ClientWidth(), 216);
  EXPECT_EQ(MainForm->ClientHeight(), 480);
  EXPECT_EQ(PlaceOf(*MainForm->AD1RangeRadios), (std::array{0, 209, 216, 64}));
  // The memo fills what is left below the panel: 369 + 111 gives the client height of 480.
  EXPECT_EQ(PlaceOf(*MainForm->LogMemo), (std::array{0, 369, 216, 111}));
  EXPECT_EQ(PlaceOf(*MainForm->DeviceDetectButton), (std::array{128, 16, 80, 21}));
  EXPECT_EQ(PlaceOf(*MainForm->GivenNameRadio), (std::array{8, 48, 16, 24}));
  EXPECT_EQ(MainForm->Label1->Caption(), "(Log YYYYMMDD_HHMMSS.csv)");
  EXPECT_EQ(MainForm->NoLogRadio->Caption(), "Don't Log");
}

TEST_F(MainForm_, resizing_stretches_and_moves_the_anchored_controls_and_the_log_takes_the_height) {
  CreateMainWindow();
  // The client area grows by 100 each way from 216 by 480. The detect button moves from 128 to
  // 228, the memo grows from 111 to 211, and the panel stays at 273, right below the second range
  // group (209 + 64).
  OperatorResize(*MainForm, 316, 580);
  EXPECT_EQ(MainForm->DeviceCombo->Width(), 212);
  EXPECT_EQ(MainForm->DeviceDetectButton->Left(), 228);
  EXPECT_EQ(MainForm->StopButton->Left(), 212);
  EXPECT_EQ(MainForm->StartButton->Left(), 8);
  EXPECT_EQ(MainForm->GivenNameRadio->Width(), 16);
  EXPECT_EQ(MainForm->ADCLabel1->Width(), 300);
  EXPECT_EQ(MainForm->Panel1->Top(), 273);
  EXPECT_EQ(MainForm->LogMemo->Height(), 211);
}

TEST_F(MainForm_, alt_r_reaches_the_ad0_range_group_and_alt_a_clicks_start_while_stop_stays_out_of_reach) {
  CreateMainWindow();
  TMainForm& form = *MainForm;
  int starts = 0, stops = 0;
  // Replacing the handlers keeps the accelerator from starting an acquisition. The form therefore
  // stays stopped and its Stop button disabled, which is why the key for it finds nothing to
  // click.
  form.StartButton->OnClick = [&](TObject*) { ++starts; };
  form.StopButton->OnClick = [&](TObject*) { ++stops; };
  EXPECT_TRUE(OperatorAccelerator(form, 'r'));
  EXPECT_EQ(form.ActiveControl(), form.AD0RangeRadios);
  // The key is tried again in the other case and with the group already focused. It must still be
  // accepted and leave the focus where it is.
  EXPECT_TRUE(OperatorAccelerator(form, 'R'));
  EXPECT_EQ(form.ActiveControl(), form.AD0RangeRadios);
  EXPECT_TRUE(OperatorAccelerator(form, 'a'));
  EXPECT_FALSE(OperatorAccelerator(form, 'o'));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(OperatorAccelerator(form, 'f'));
  EXPECT_EQ(form.ActiveControl(), form.GivenNameEdit);
}

struct TNameEditCase {
  const char* Checked;  // the radio button checked before the edit
  const char* Text;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so it
// has to stay in the namespace of the type.
void PrintTo(const TNameEditCase& c, std::ostream* os) { *os << c.Checked << " then \"" << c.Text << '"'; }

class GivenNameEditChange : public MainWindowTest, public testing::WithParamInterface<TNameEditCase> {};

TEST_P(GivenNameEditChange, checks_this_name_and_unchecks_the_other_two) {
  CreateMainWindow();
  TMainForm& form = *MainForm;
  // Puts the form in a state where the given-name button is not checked, so that the check seen
  // afterwards comes from the edit.
  dynamic_cast<TRadioButton*>(FindByName(form, GetParam().Checked))->SetChecked(true);
  EXPECT_TRUE(OperatorEditText(*form.GivenNameEdit, GetParam().Text));
  EXPECT_TRUE(form.GivenNameRadio->Checked());
  EXPECT_FALSE(form.TimestampRadio->Checked());
  EXPECT_FALSE(form.NoLogRadio->Checked());
}

// Every text differs from the initial Log.csv, so each edit is a real change. Clearing the name
// counts as one too and still selects the given name.
INSTANTIATE_TEST_SUITE_P(Edits, GivenNameEditChange,
                         testing::Values(TNameEditCase{"NoLogRadio", "Log.csvx"}, TNameEditCase{"NoLogRadio", ""},
                                         TNameEditCase{"TimestampRadio", "Log.cs"},
                                         TNameEditCase{"TimestampRadio", ""}));

struct TReadingCase {
  double Volts;
  const char* Point;  // number part with "." as the decimal symbol
  const char* Comma;  // with ","
};

// Expected texts for three decimals. 0.0625 is an exact tie and goes away from zero to 0.063,
// where rounding half to even would give 0.062. -0.000305 rounds to zero and loses its sign, while
// -0.00061 rounds to -0.001 and keeps it. The full count of the 0-10V range is 65535 * 10 / 65536
// = 9.99985, shown as 10.000.
const TReadingCase Readings[] = {
    {2.5, "2.500", "2,500"},
    {-10.0, "-10.000", "-10,000"},
    {9.999847412109375, "10.000", "10,000"},  // range "0-10V", count 0xFFFF
    {0.0625, "0.063", "0,063"},               // "0-1V", 0x1000
    {-0.0625, "-0.063", "-0,063"},            // "±1V", 0x7800
    {-0.00030517578125, "0.000", "0,000"},    // "±10V", 0x7FFF: no sign
    {-0.0006103515625, "-0.001", "-0,001"},   // "±10V", 0x7FFE
};

class UpdateReadings : public MainWindowTest {
 protected:
  // The variables are removed before the refresh, so that the refresh reads the surroundings
  // without them and the next test does not inherit the decimal comma.
  void TearDown() override {
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    RefreshRegionalSettings();
    MainWindowTest::TearDown();
  }

  /// Posts WM_READINGS for the reading and lets the loop deliver it.
  void ShowReading(std::uint32_t timestamp, double volts0, double volts1) {
    // The values are placed where the acquisition keeps its latest sample; the message itself
    // carries none, its parameters being zero.
    MainForm->Acquisition->Samples().LastTimestamp = timestamp;
    MainForm->Acquisition->Samples().LastVolts0 = volts0;
    MainForm->Acquisition->Samples().LastVolts1 = volts1;
    ASSERT_TRUE(PostMessage(MainWindowHandle(), WM_READINGS, 0, 0));
    Application->ProcessMessages();
  }
};

TEST_F(UpdateReadings, shows_three_decimals_with_the_regional_decimal_symbol) {
  CreateMainWindow();
  for (const TReadingCase& reading : Readings) {
    SCOPED_TRACE(reading.Point);
    // Channel 1 gets the negated value, so swapped channels would show up. This loop checks
    // channel 0 and the one below checks channel 1.
    ShowReading(134217727, reading.Volts, -reading.Volts);
    EXPECT_EQ(MainForm->TimestampLabel->Caption(), "Timestamp: 134217727\xB5s");
    EXPECT_EQ(MainForm->ADCLabel0->Caption(), std::string("ADC 0: ") + reading.Point + "V");
  }

  // The decimal point has been checked by now, so a machine without the test locales skips just
  // the decimal comma.
  SKIP_WITHOUT_TEST_LOCALES();
  setenv("LC_ALL", "xx_COMMA.UTF-8", 1);
  // The system announces changed regional settings to the application.
  PostMessage(Application->Handle(), WM_SETTINGCHANGE, 0, 0);
  for (const TReadingCase& reading : Readings) {
    SCOPED_TRACE(reading.Comma);
    // The settings message posted above is still waiting when the first reading is posted. Both
    // are handled in the same ProcessMessages call, and the settings must come first for the first
    // case to show a comma.
    ShowReading(0, -reading.Volts, reading.Volts);
    EXPECT_EQ(MainForm->TimestampLabel->Caption(), "Timestamp: 0\xB5s");
    EXPECT_EQ(MainForm->ADCLabel1->Caption(), std::string("ADC 1: ") + reading.Comma + "V");
  }
}

TEST_F(MainForm_, update_readings_sets_the_message_result_to_zero) {
  CreateMainWindow();
  // The result starts at a value other than zero, so the zero expected below can come only from
  // the handler.
  TMessage message{WM_READINGS, 0, 0, 12345};
  MainForm->Dispatch(message);
  EXPECT_EQ(message.Result, 0);
}

}  // namespace
