// The window's device settings: the sigrok library's settings as text, the
// device library chosen from the window and stored, a stored library that
// cannot be loaded, and the menu bar's Quit, About and device settings.
#include "ui/device_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device/library_loader.h"
#include "platform/framework/operator_input.h"
#include "tests/support/program_settings.h"
#include "tests/ui/main_window.h"
#include "ui/library_choice.h"
#include "ui/main_menu.h"
#include "ui/sigrok_settings.h"

namespace {

// Both the device library in use and KELVUS_SIGROK belong to the whole process, so each test
// starts and ends with the simulator's side of things restored and the variable unset.
class DeviceSettings : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    unsetenv("KELVUS_SIGROK");
    // Must follow unsetenv: it notes whether the variable is the user's own, and a value found
    // here would take precedence over the settings the tests apply.
    NoteSigrokEnvironment();
  }
  void TearDown() override {
    // A test may have loaded a real library or let ApplyDeviceSettings set the variable; neither
    // may leak into the next one.
    UseSimulatorInstead();
    unsetenv("KELVUS_SIGROK");
    MainWindowTest::TearDown();
  }

  // Looks the value up in the text of the key file, where an entry reads
  // "DeviceLibrary"="simulator", and returns what stands between the last two quotes. A missing
  // entry gives "(none)", which keeps it apart from one stored as an empty string.
  std::string Stored(const char* name) const {
    const std::string file = ReadKeyFile();
    const std::string key = std::string("\"") + name + "\"=\"";
    const auto at = file.find(key);
    if (at == std::string::npos) return "(none)";
    const auto start = at + key.size();
    return file.substr(start, file.find('"', start) - start);
  }

  // Leaves the sigrok fields at their defaults, so a test sets only those it is about.
  static TDeviceSettingsFields Fields(TDeviceSettingsFields::TLibrary library, std::string file = {}) {
    TDeviceSettingsFields fields;
    fields.Library = library;
    fields.LibraryFile = std::move(file);
    return fields;
  }
};

struct TTextCase {
  TSigrokSettings Settings;
  std::string Text;
};

TEST(SigrokSettings, become_the_statements_of_kelvus_sigrok_and_back) {
  // The drivers are one blank-separated field, and each becomes a driver statement of its own,
  // while both channels share one. Empty fields produce no statement, so empty settings give an
  // empty text. Each case is also read back, which the dialog relies on when it opens with the
  // stored text.
  const std::vector<TTextCase> cases = {
      {{}, ""},
      {{"demo:analog_channels=2:logic_channels=0", "1000", "", ""},
       "driver demo:analog_channels=2:logic_channels=0; rate 1000"},
      {{"fluke-dmm:conn=/dev/ttyUSB0 demo", "", "A0", "A1"},
       "driver fluke-dmm:conn=/dev/ttyUSB0; driver demo; channels A0 A1"},
  };
  for (const TTextCase& c : cases) {
    EXPECT_EQ(SigrokSettingsText(c.Settings), c.Text);
    const TSigrokSettings back = SigrokSettingsOf(c.Text);
    EXPECT_EQ(back.Drivers, c.Settings.Drivers) << c.Text;
    EXPECT_EQ(back.Rate, c.Settings.Rate) << c.Text;
    EXPECT_EQ(back.Channel0, c.Settings.Channel0) << c.Text;
    EXPECT_EQ(back.Channel1, c.Settings.Channel1) << c.Text;
  }
}

struct TProblemCase {
  TSigrokSettings Settings;
  std::string Problem;  // empty: none
};

TEST(SigrokSettings, name_what_the_library_could_not_read) {
  // The rates stand on either side of both limits: 1 and 1000000000 pass, 0 and 1000000001 do not,
  // and "10k" shows that trailing letters are not ignored. For a bad option the message quotes
  // just that option, for a driver without a name the whole entry.
  const std::vector<TProblemCase> cases = {
      {{"demo", "1", "A0", "A1"}, ""},
      {{"", "1000000000", "", ""}, ""},
      {{"", "0", "", ""}, "the rate must be a whole number from 1 to 1000000000"},
      {{"", "1000000001", "", ""}, "the rate must be a whole number from 1 to 1000000000"},
      {{"", "10k", "", ""}, "the rate must be a whole number from 1 to 1000000000"},
      {{"", "", "A0", ""}, "give both channels, or neither"},
      {{"demo:analog_channels", "", "", ""}, "a driver option is written KEY=VALUE: analog_channels"},
      {{":conn=/dev/ttyUSB0", "", "", ""}, "a driver needs a name: :conn=/dev/ttyUSB0"},
  };
  for (const TProblemCase& c : cases) {
    EXPECT_EQ(SigrokSettingsProblem(c.Settings).value_or(""), c.Problem) << SigrokSettingsText(c.Settings);
  }
}

TEST(LibraryChoice, stores_a_library_file_with_a_folder_as_an_absolute_path) {
  const std::filesystem::path here = std::filesystem::current_path();
  // A relative path would point to another file once the program is started from a different
  // folder, so it is made absolute against the current one, with "." and ".." resolved.
  EXPECT_EQ(StorableChoice("./mine.so"), (here / "mine.so").string());
  EXPECT_EQ(StorableChoice("lib/../mine.so"), (here / "mine.so").string());
  EXPECT_EQ(StorableChoice("/opt/x/libk.so"), "/opt/x/libk.so");
  // Looked up by the dynamic linker, as given.
  EXPECT_EQ(StorableChoice("libvendor.so"), "libvendor.so");
  EXPECT_EQ(StorableChoice("simulator"), "simulator");
  EXPECT_EQ(StorableChoice("sigrok"), "sigrok");
}

TEST_F(DeviceSettings, applied_are_stored_beside_the_ranges_and_given_to_the_sigrok_library) {
  // The sigrok settings are stored and exported even though the simulator is chosen, so they are
  // ready when the user changes over.
  TDeviceSettingsFields fields = Fields(TDeviceSettingsFields::Simulator);
  fields.Drivers = "demo:analog_channels=2";
  fields.Rate = "1000";
  EXPECT_EQ(ApplyDeviceSettings(fields), std::nullopt);
  EXPECT_EQ(Stored(DeviceLibraryValue), "simulator");
  EXPECT_EQ(Stored(SigrokSettingsValue), "driver demo:analog_channels=2; rate 1000");
  ASSERT_NE(std::getenv("KELVUS_SIGROK"), nullptr);
  EXPECT_STREQ(std::getenv("KELVUS_SIGROK"), "driver demo:analog_channels=2; rate 1000");
  // The dialog opens with them again.
  const TDeviceSettingsFields again = CurrentDeviceSettings();
  EXPECT_EQ(again.Library, TDeviceSettingsFields::Simulator);
  EXPECT_EQ(again.Drivers, "demo:analog_channels=2");
  EXPECT_EQ(again.Rate, "1000");
}

TEST_F(DeviceSettings, that_cannot_be_used_change_nothing_and_say_why) {
  // A file that does not exist, no file at all, and a rate that is no number. The reasons below
  // stand in the same order, as the loop pairs them by index.
  const std::vector<TDeviceSettingsFields> refused = [] {
    TDeviceSettingsFields badRate = Fields(TDeviceSettingsFields::Sigrok);
    badRate.Rate = "fast";
    return std::vector<TDeviceSettingsFields>{Fields(TDeviceSettingsFields::File, "/nonexistent/libgone.so"),
                                              Fields(TDeviceSettingsFields::File), badRate};
  }();
  const std::vector<std::string> reasons = {"the device library /nonexistent/libgone.so cannot be loaded",
                                            "choose a library file", "sigrok library: the rate must be"};
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const auto problem = ApplyDeviceSettings(refused[i]);
    ASSERT_TRUE(problem.has_value()) << reasons[i];
    // Compares only the beginning, since the loader's own words may follow the reason.
    EXPECT_EQ(problem->rfind(reasons[i], 0), 0u) << *problem;
  }
  // Checked after all three attempts: a refused choice must be caught before anything is stored or
  // the library in use is exchanged.
  EXPECT_EQ(Stored(DeviceLibraryValue), "(none)");
  EXPECT_EQ(Stored(SigrokSettingsValue), "(none)");
  EXPECT_EQ(DeviceLibraryInUse().Choice, "simulator");
}

TEST_F(DeviceSettings, leave_a_kelvus_sigrok_of_the_user_in_force) {
  setenv("KELVUS_SIGROK", "driver demo; rate 50", 1);
  // Notes the variable again, because SetUp ran while it was unset; without this call it would not
  // count as the user's.
  NoteSigrokEnvironment();
  TDeviceSettingsFields fields = Fields(TDeviceSettingsFields::Simulator);
  // This rate would be refused if it were looked at. Success shows that the sigrok fields are
  // neither checked nor stored while the user's variable is in force.
  fields.Rate = "not read";
  EXPECT_EQ(ApplyDeviceSettings(fields), std::nullopt);
  EXPECT_STREQ(std::getenv("KELVUS_SIGROK"), "driver demo; rate 50");
  EXPECT_EQ(Stored(SigrokSettingsValue), "(none)");
}

TEST_F(DeviceSettings, a_stored_library_that_cannot_be_loaded_opens_the_window_on_the_simulator_with_the_reason) {
  WriteKeyFile("REGEDIT4\n\"DeviceLibrary\"=\"/nonexistent/libgone.so\"\n");
  // Without an option the choice comes from the store. The failure is returned rather than thrown,
  // and the reason recorded tells a stored choice from one given by option.
  const auto problem = ChooseDeviceLibrary(std::nullopt);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(DeviceLibraryInUse().Reason, TLibraryReason::StoredFailed);
  // The fallback has to come before the window is created, as the window lists the devices of the
  // library in use. It does not touch the store.
  UseSimulatorInstead();
  CreateMainWindow();
  AddMainMenu(*MainForm, "");
  ShowDeviceLibraryInTitle(*MainForm);
  ReportStoredLibraryFailure(*MainForm, *problem);
  // The title carries no library name while the simulator is in use.
  EXPECT_EQ(MainForm->Caption(), "Tarnwick");
  const std::string expected =
      "The stored device library cannot be used: the device library /nonexistent/libgone.so "
      "cannot be loaded: /nonexistent/libgone.so: cannot open shared object file: No such "
      "file or directory. The simulated device is used instead; choose another library "
      "with Device Library (Ctrl+L).";
  // Stops the test here if the log is empty, as the next line would otherwise ask for line -1.
  ASSERT_GE(MainForm->LogMemo->Lines().Count(), 1);
  EXPECT_EQ(MainForm->LogMemo->Lines()[MainForm->LogMemo->Lines().Count() - 1], expected);
  // The box may open only once the application's loop runs, so the test turns the loop until one
  // is recorded. The log line above is there without it.
  EXPECT_TRUE(RunLoopUntil([this] { return !FBoxes.empty(); }));
  EXPECT_EQ(FBoxes, std::vector<std::string>{expected});
  // The simulated device is listed; the stored choice stays for a later start.
  EXPECT_EQ(MainForm->DeviceCombo->Items().Count(), 1);
  EXPECT_EQ(Stored(DeviceLibraryValue), "/nonexistent/libgone.so");
}

TEST_F(DeviceSettings, a_library_chosen_by_option_is_stored_and_announced_with_the_reason) {
  const std::filesystem::path library = TARNWICK_TEST_LIBKELVUS;
  const std::filesystem::path before = std::filesystem::current_path();
  // Moves into the library's folder so that "./" plus the file name is a valid relative choice,
  // which must still be stored as the full path.
  std::filesystem::current_path(library.parent_path());
  const auto problem = ChooseDeviceLibrary("./" + library.filename().string());
  // Restored before the first assertion, since a failing ASSERT leaves the test at once and would
  // strand later tests in the other folder.
  std::filesystem::current_path(before);
  ASSERT_EQ(problem, std::nullopt);
  EXPECT_EQ(Stored(DeviceLibraryValue), library.string());
  EXPECT_EQ(DeviceLibraryAnnouncement(), "using the device library " + library.string() + ", as --device-library says");
  // A later start without the option uses it from the store, and says so.
  ASSERT_EQ(ChooseDeviceLibrary(std::nullopt), std::nullopt);
  // The same library is now announced with another reason, and with the way back, because the user
  // gave no option this time and may not expect it.
  EXPECT_EQ(DeviceLibraryAnnouncement(), "using the device library " + library.string() +
                                             ", the choice stored beside the ranges (--device-library simulator "
                                             "goes back to the simulated device)");
  // The title has room for the file name alone, unlike the announcement.
  EXPECT_EQ(DeviceLibraryCaption(), "libkelvus.so");
  UseSimulatorInstead();
  EXPECT_EQ(DeviceLibraryAnnouncement(), "");
}

TEST_F(DeviceSettings, the_menu_bar_quits_as_closing_does_and_about_names_version_and_licence) {
  CreateMainWindow();
  // The second argument is the toolkit's name and version, which the About box repeats below.
  AddMainMenu(*MainForm, "Qt 6.4.2");
  ASSERT_EQ(MainForm->Menu().size(), 3u);
  // True means that the item was found and chosen, not that its action went through: the refused
  // device settings below return true as well, and only an unknown name gives false.
  EXPECT_TRUE(OperatorChooseMenuItem(*MainForm, "AboutItem"));
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_NE(FBoxes[0].find(std::string("Tarnwick ") + TARNWICK_TEST_VERSION), std::string::npos) << FBoxes[0];
  EXPECT_NE(FBoxes[0].find("GPL-3.0-or-later"), std::string::npos);
  EXPECT_NE(FBoxes[0].find("Qt 6.4.2"), std::string::npos);
  MainForm->PressStart();
  ASSERT_TRUE(MainForm->Acquisition->Acquiring());
  // The device settings wait for Stop.
  EXPECT_TRUE(OperatorChooseMenuItem(*MainForm, "DeviceSettingsItem"));
  // A second box, after the one from About, takes the place of the dialog: the library must not be
  // exchanged under a running acquisition.
  ASSERT_EQ(FBoxes.size(), 2u);
  EXPECT_EQ(FBoxes[1], "Stop the acquisition before changing the device settings.");
  EXPECT_TRUE(OperatorChooseMenuItem(*MainForm, "QuitItem"));
  // Quit was chosen with the acquisition still running, so it has to stop the device itself before
  // the application terminates.
  EXPECT_FALSE(MainForm->Acquisition->Acquiring());
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(OperatorChooseMenuItem(*MainForm, "NoSuchItem"));
}

}  // namespace
