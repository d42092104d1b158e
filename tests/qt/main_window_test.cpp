// The main window drawn by the Qt backend on the offscreen platform: its
// look at start-up, its layout against the window's description, and the
// operator's input going through the model.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/operator_input.h"
#include "platform/framework/registry.h"
#include "platform/os/syscalls.h"
#include "platform/qt/window_area.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/program_settings.h"
#include "ui/acquisition_control.h"
#include "ui/main_window_readings.h"
#include "ui/range_settings.h"

namespace {

TControl& ControlNamed(const std::string& name) {
  if (TComponent* component = MainForm->FindComponent(name)) return dynamic_cast<TControl&>(*component);
  throw std::runtime_error("no control " + name);
}

/// The model control the Qt focus is on (a radio group for its items).
std::string FocusedControlName() {
  QWidget* focus = TShownMainForm::Window().focusWidget();
  TControl* control = focus == nullptr ? nullptr : TShownMainForm::Window().ControlOf(focus);
  return control == nullptr ? "(none)" : control->Name();
}

/// The window at its designed size: the device's entry fits its box.
class MainWindow : public testing::Test {
 protected:
  TTemporaryConfig FConfig;
  TSimulation FSimulation{"device 0 name=Short"};
  TShownMainForm FShown;
  TQtFormWindow& FWindow = TShownMainForm::Window();
};

// ---- Start-up ----

TEST_F(MainWindow, shows_at_start_up_with_every_control_in_place_and_leaves_a_screenshot) {
  EXPECT_TRUE(FWindow.isVisible());
  EXPECT_EQ(FWindow.windowTitle(), "Tarnwick");
  EXPECT_EQ(FWindow.size(), QSize(216, 480));
  // Centred by the outer size 224 x 507.
  const QRect screen = FWindow.screen()->geometry();
  EXPECT_EQ(FWindow.pos(), QPoint((screen.width() - 224) / 2, (screen.height() - 507) / 2));
  EXPECT_EQ(FWindow.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(FWindow.font().pixelSize(), 11);
  EXPECT_EQ(FocusedControlName(), "StartButton");
  EXPECT_TRUE(TShownMainForm::Widget<QAbstractButton>(*MainForm->NoLogRadio).isChecked());
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->StopButton).isEnabled());
  EXPECT_EQ(TShownMainForm::Widget<QLineEdit>(*MainForm->GivenNameEdit).text(), "Log.csv");
  EXPECT_TRUE(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 1)->isChecked());
  EXPECT_EQ(FWindow.RadioItemOf(*MainForm->AD1RangeRadios, 7)->text(), "\u00B11V");

  const auto path = TestOutputFolder() / "main_window_start.png";
  ASSERT_TRUE(FWindow.grab().save(QString::fromStdString(path.string())));
  EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(216, 480));
}

TEST_F(MainWindow, uses_a_font_with_tahomas_metrics_when_one_is_installed) {
  const QFontInfo font(FWindow.font());
  if (font.family() != "Tahoma") GTEST_SKIP() << "no Tahoma here; drawn with " << font.family().toStdString();
  EXPECT_EQ(font.pixelSize(), 11);
  // Every range caption fits its column beside the indicator.
  for (int i = 0; i < 8; ++i) {
    QAbstractButton* item = FWindow.RadioItemOf(*MainForm->AD0RangeRadios, i);
    EXPECT_LE(item->sizeHint().width(), item->width()) << item->text().toStdString();
  }
}

// ---- An entry wider than the device box ----

/// The window with the simulator's own device, "[0] Simulated DAQ(8180)",
/// wider than the designed box.
class MainWindowWithLongEntry : public testing::Test {
 protected:
  TTemporaryConfig FConfig;
  TShownMainForm FShown;
  TQtFormWindow& FWindow = TShownMainForm::Window();
  QComboBox& FCombo = TShownMainForm::Widget<QComboBox>(*MainForm->DeviceCombo);

  /// The box's width that shows `text` whole, arrow included: the size hint
  /// of a drop-down list of the box's font holding only that entry.
  int WidthFor(const QString& text) const {
    QComboBox probe;
    probe.setFont(FCombo.font());
    probe.addItem(text);
    return probe.sizeHint().width();
  }

  /// Scans again as Redetect does, with the simulator configured by `sim`.
  static void RedetectWith(const std::string& sim) {
    setenv("KELVUS_SIM", sim.c_str(), 1);
    OperatorClick(*MainForm->DeviceDetectButton);
    TShownMainForm::Settle();
  }
  void TearDown() override { unsetenv("KELVUS_SIM"); }

  /// The window is wider by `by` and every control keeps its anchors.
  void ExpectWidenedBy(int by) {
    EXPECT_EQ(FWindow.width(), 216 + by);
    EXPECT_EQ(FWindow.height(), 480);
    EXPECT_EQ(MainForm->ClientWidth(), 216 + by);
    for (const TControlLayout& row : MainFormLayout()) {
      TControl& control = ControlNamed(row.Name);
      EXPECT_EQ(TShownMainForm::Widget(control).geometry(), WidenedPlace(row, by)) << row.Name;
    }
  }
  void ExpectWholeOnScreen() {
    const QRect area = FreeArea(*FWindow.screen());
    EXPECT_TRUE(area.contains(FWindow.frameGeometry())) << "the window must lie whole on the screen";
  }
};

TEST_F(MainWindowWithLongEntry, widens_the_window_at_its_first_show_so_the_box_shows_the_entry_whole) {
  ASSERT_EQ(FCombo.currentText(), "[0] Simulated DAQ(8180)");
  // The entry's text, by the box's font, with the arrow's room: the box's own hint.
  EXPECT_EQ(FCombo.sizeHint().width(), WidthFor(FCombo.currentText()));
  EXPECT_GT(WidthFor(FCombo.currentText()), 112);
  EXPECT_GT(WidthFor(FCombo.currentText()), QFontMetrics(FCombo.font()).horizontalAdvance(FCombo.currentText()));
  // Wider by what was missing, no more.
  EXPECT_EQ(FCombo.width(), WidthFor(FCombo.currentText()));
  ExpectWidenedBy(FCombo.width() - 112);
  ExpectWholeOnScreen();
  // Centred by its widened outer size.
  const QRect screen = FWindow.screen()->geometry();
  EXPECT_EQ(FWindow.pos().x(), (screen.width() - (FWindow.width() + 8)) / 2);

  const auto path = TestOutputFolder() / "main_window_long_entry.png";
  ASSERT_TRUE(FWindow.grab().save(QString::fromStdString(path.string())));
}

TEST_F(MainWindowWithLongEntry, widens_the_window_after_a_scan_for_the_widest_entry_and_never_narrows_it) {
  RedetectWith("device 0 name=Short");
  const int before = FWindow.width();
  EXPECT_GT(before, 216) << "a scan with shorter entries keeps the width";
  RedetectWith("device 0 name=Short; device 3 name=Bench supply and scope, second shelf");
  EXPECT_EQ(FCombo.count(), 2);
  EXPECT_EQ(FCombo.currentText(), "[0] Short(8180)");
  EXPECT_GT(FWindow.width(), before);
  EXPECT_EQ(FCombo.width(), WidthFor(FCombo.itemText(1)));
  ExpectWidenedBy(FWindow.width() - 216);
  ExpectWholeOnScreen();
}

TEST_F(MainWindowWithLongEntry, grows_no_wider_than_the_screens_free_area) {
  FWindow.move(FreeArea(*FWindow.screen()).topRight() - QPoint(300, 0));
  RedetectWith("device 0 name=" + std::string(400, 'W'));
  const QRect area = FreeArea(*FWindow.screen());
  EXPECT_LT(FCombo.width(), WidthFor(FCombo.currentText()));
  EXPECT_EQ(FWindow.frameGeometry().width(), area.width());
  ExpectWholeOnScreen();
}

TEST_F(MainWindowWithLongEntry, opens_its_list_as_wide_as_the_widest_entry_in_a_narrowed_window) {
  FWindow.resize(216, 480);
  TShownMainForm::Settle();
  ASSERT_EQ(FCombo.width(), 112);
  FCombo.showPopup();
  EXPECT_GE(FCombo.view()->width(), FCombo.view()->sizeHintForColumn(0));
  FCombo.hidePopup();
}

// ---- Layout ----

TEST_F(MainWindow, places_every_control_as_the_window_describes) {
  for (const TControlLayout& row : MainFormLayout()) {
    TControl& control = ControlNamed(row.Name);
    EXPECT_EQ(TShownMainForm::Widget(control).geometry(), LaidOutPlace(row)) << row.Name;
  }
  // Seeded, so that the layout and the window cannot drift apart together.
  EXPECT_EQ(TShownMainForm::Widget(*MainForm->StopButton).geometry(), QRect(112, 8, 96, 24));
  EXPECT_EQ(TShownMainForm::Widget(*MainForm->LogMemo).geometry(), QRect(0, 369, 216, 111));
}

TEST_F(MainWindow, keeps_the_anchors_when_resized_and_the_memo_takes_the_height) {
  FWindow.resize(316, 580);
  TShownMainForm::Settle();
  EXPECT_EQ(MainForm->ClientWidth(), 316);
  EXPECT_EQ(MainForm->ClientHeight(), 580);
  for (const TControlLayout& row : MainFormLayout()) {
    TControl& control = ControlNamed(row.Name);
    QRect expected = WidenedPlace(row, 100);
    if (std::string(row.Name) == "LogMemo") expected.setHeight(211);
    EXPECT_EQ(TShownMainForm::Widget(control).geometry(), expected) << row.Name;
  }
  // Shrinking back restores the first places.
  FWindow.resize(216, 480);
  TShownMainForm::Settle();
  for (const TControlLayout& row : MainFormLayout()) {
    EXPECT_EQ(TShownMainForm::Widget(ControlNamed(row.Name)).geometry(), LaidOutPlace(row)) << row.Name;
  }
}

TEST_F(MainWindow, lays_the_range_items_out_in_four_columns_filled_from_top_to_bottom) {
  std::vector<QPoint> corners;
  for (int i = 0; i < 8; ++i) corners.push_back(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, i)->pos());
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(corners[2 * column].x(), corners[2 * column + 1].x());
    EXPECT_LT(corners[2 * column].y(), corners[2 * column + 1].y());
    if (column > 0) {
      EXPECT_GT(corners[2 * column].x(), corners[2 * column - 2].x());
    }
  }
}

// ---- The operator's keys ----

TEST_F(MainWindow, tab_moves_the_focus_in_the_tab_order_and_skips_what_cannot_take_it) {
  const std::vector<std::string> expected = {"LogMemo",       "AD1RangeRadios", "DeviceCombo",    "DeviceDetectButton",
                                             "GivenNameEdit", "NoLogRadio",     "AD0RangeRadios", "StartButton"};
  for (const std::string& name : expected) {
    QTest::keyClick(FWindow.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusedControlName(), name);
    EXPECT_EQ(MainForm->ActiveControl()->Name(), name);
  }
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusedControlName(), "AD0RangeRadios");
}

TEST_F(MainWindow, alt_r_focuses_the_selected_item_of_the_ad0_range_group) {
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_R, Qt::AltModifier);
  EXPECT_EQ(MainForm->ActiveControl(), MainForm->AD0RangeRadios);
  EXPECT_EQ(FWindow.focusWidget(), FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 1));
  // Again, from inside the group: still A/D 0, never A/D 1.
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_R, Qt::AltModifier);
  EXPECT_EQ(MainForm->ActiveControl(), MainForm->AD0RangeRadios);
}

TEST_F(MainWindow, alt_f_moves_into_the_log_group_to_its_first_tab_stop) {
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(FocusedControlName(), "GivenNameEdit");
}

TEST_F(MainWindow, arrow_keys_pick_the_neighbouring_range_item_through_the_model) {
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_R, Qt::AltModifier);
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_Down);
  EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), 2);
  EXPECT_EQ(FWindow.focusWidget(), FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 2));
  EXPECT_TRUE(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 2)->isChecked());
  EXPECT_FALSE(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 1)->isChecked());
  EXPECT_EQ(StoredSetting("AD0Range"), 2);
}

// ---- The operator's mouse and typing ----

TEST_F(MainWindow, clicking_a_range_item_stores_both_choices) {
  ASSERT_EQ(StoredSetting("AD0Range"), -99) << "restoring must store nothing";
  QAbstractButton* item = FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 3);
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
  EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), 3);
  EXPECT_TRUE(item->isChecked());
  EXPECT_FALSE(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 1)->isChecked());
  EXPECT_EQ(MainForm->ActiveControl(), MainForm->AD0RangeRadios);
  EXPECT_EQ(StoredSetting("AD0Range"), 3);
  EXPECT_EQ(StoredSetting("AD1Range"), 1);
}

TEST_F(MainWindow, typing_into_the_given_name_checks_this_name_and_so_does_clearing_it) {
  auto& edit = TShownMainForm::Widget<QLineEdit>(*MainForm->GivenNameEdit);
  auto& givenName = TShownMainForm::Widget<QAbstractButton>(*MainForm->GivenNameRadio);
  auto& noLog = TShownMainForm::Widget<QAbstractButton>(*MainForm->NoLogRadio);
  edit.setFocus();
  edit.end(false);
  QTest::keyClicks(&edit, "\u00B5");
  EXPECT_EQ(MainForm->GivenNameEdit->Text(), "Log.csv\xB5");
  EXPECT_TRUE(MainForm->GivenNameRadio->Checked());
  EXPECT_TRUE(givenName.isChecked());
  EXPECT_FALSE(noLog.isChecked());
  EXPECT_EQ(FocusedControlName(), "GivenNameEdit");

  QTest::mouseClick(&noLog, Qt::LeftButton, {}, QPoint(6, noLog.height() / 2));
  EXPECT_TRUE(MainForm->NoLogRadio->Checked());
  EXPECT_FALSE(givenName.isChecked());
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(MainForm->GivenNameEdit->Text(), "");
  EXPECT_TRUE(givenName.isChecked());
  EXPECT_FALSE(noLog.isChecked());
}

TEST_F(MainWindow, typed_characters_outside_windows_1252_show_as_the_model_keeps_them) {
  auto& edit = TShownMainForm::Widget<QLineEdit>(*MainForm->GivenNameEdit);
  edit.setFocus();
  edit.end(false);
  // Typed as one key event carrying the text, as an input method sends it.
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\u20AC\u4E2D"));
  QApplication::sendEvent(&edit, &typed);
  EXPECT_EQ(MainForm->GivenNameEdit->Text(), "Log.csv\x80?");
  EXPECT_EQ(edit.text(), QString::fromUtf8("Log.csv\u20AC?"));

  auto& memo = TShownMainForm::Widget<QPlainTextEdit>(*MainForm->LogMemo);
  memo.setFocus();
  QApplication::sendEvent(&memo, &typed);
  EXPECT_EQ(MainForm->LogMemo->Text(), "\x80?");
  EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("\u20AC?"));
}

TEST_F(MainWindow, picking_a_device_from_the_list_goes_through_the_model) {
  auto& combo = TShownMainForm::Widget<QComboBox>(*MainForm->DeviceCombo);
  ASSERT_EQ(combo.count(), MainForm->DeviceCombo->Items().Count());
  ASSERT_GE(combo.count(), 1) << "the simulated device is listed";
  EXPECT_EQ(combo.currentIndex(), 0);
  MainForm->DeviceCombo->SetItemIndex(-1);
  EXPECT_EQ(combo.currentIndex(), -1);
  combo.setFocus();
  QTest::keyClick(&combo, Qt::Key_Down);
  EXPECT_EQ(MainForm->DeviceCombo->ItemIndex(), 0);
  EXPECT_EQ(MainForm->DeviceIndex, 0);
}

// ---- The model's changes ----

TEST_F(MainWindow, shows_the_readings_posted_to_the_window_with_micro_and_plus_minus_signs) {
  MainForm->Acquisition->Samples().LastTimestamp = 134217727;
  MainForm->Acquisition->Samples().LastVolts0 = -10.0;
  MainForm->Acquisition->Samples().LastVolts1 = 2.5;
  PostMessage(MainForm->Handle(), WM_READINGS, 0, 0);
  TShownMainForm::Settle();
  EXPECT_EQ(TShownMainForm::Widget<QLabel>(*MainForm->TimestampLabel).text(), "Timestamp: 134217727\u00B5s");
  EXPECT_EQ(TShownMainForm::Widget<QLabel>(*MainForm->ADCLabel0).text().right(8), "-10.000V");
  EXPECT_EQ(TShownMainForm::Widget<QLabel>(*MainForm->ADCLabel1).text().right(6), "2.500V");
}

TEST_F(MainWindow, draws_the_model_states_captions_and_status_lines_as_they_change) {
  auto& memo = TShownMainForm::Widget<QPlainTextEdit>(*MainForm->LogMemo);
  MainForm->LogMemo->Lines().Add("Starting\x85");
  MainForm->LogMemo->Lines().Add("Acquired to 5\xB5s.");
  EXPECT_EQ(memo.toPlainText(), "Starting\u2026\nAcquired to 5\u00B5s.");
  MainForm->LogMemo->Lines().Clear();
  EXPECT_EQ(memo.toPlainText(), "");

  MainForm->StartButton->SetEnabled(false);
  MainForm->StopButton->SetEnabled(true);
  MainForm->AD1RangeRadios->SetEnabled(false);
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->StartButton).isEnabled());
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->StopButton).isEnabled());
  EXPECT_FALSE(FWindow.RadioItemOf(*MainForm->AD1RangeRadios, 0)->isEnabled());
  // The model moved the focus off the disabled button; the window follows it.
  EXPECT_EQ(FocusedControlName(), MainForm->ActiveControl()->Name());
  EXPECT_NE(FocusedControlName(), "StartButton");

  MainForm->AD1RangeRadios->SetItemIndex(6);
  EXPECT_TRUE(FWindow.RadioItemOf(*MainForm->AD1RangeRadios, 6)->isChecked());
  MainForm->TimestampRadio->SetChecked(true);
  EXPECT_TRUE(TShownMainForm::Widget<QAbstractButton>(*MainForm->TimestampRadio).isChecked());
  EXPECT_FALSE(TShownMainForm::Widget<QAbstractButton>(*MainForm->NoLogRadio).isChecked());
}

TEST_F(MainWindow, a_status_log_edited_by_the_operator_is_the_models_text) {
  auto& memo = TShownMainForm::Widget<QPlainTextEdit>(*MainForm->LogMemo);
  MainForm->LogMemo->Lines().Add("Stopped.");
  memo.setFocus();
  memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&memo, Qt::Key_Return);
  QTest::keyClicks(&memo, "ok");
  EXPECT_EQ(MainForm->LogMemo->Text(), "Stopped.\r\nok");
  MainForm->LogMemo->Lines().Add("Starting\x85");
  EXPECT_EQ(memo.toPlainText(), "Stopped.\nok\nStarting\u2026");
}

// ---- Closing ----

TEST_F(MainWindow, the_close_button_asks_the_model_which_ends_the_application) {
  bool asked = false;
  MainForm->OnClose = [&](TObject*, TCloseAction& action) {
    asked = true;
    action = caNone;
  };
  FWindow.close();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(FWindow.isVisible());
  MainForm->OnClose = nullptr;
  FWindow.close();
  EXPECT_TRUE(Application->Terminated());
}

// ---- Acquiring ----

/// Runs the application's loop until done() holds; false if it did not
/// within a generous time.
std::string LastStatusLine() {
  const TStrings& lines = MainForm->LogMemo->Lines();
  return lines.Count() == 0 ? std::string() : lines[lines.Count() - 1];
}

QString LabelText(TLabel* label) { return TShownMainForm::Widget<QLabel>(*label).text(); }

/// Watches for the next modal box from inside its own loop, notes what it
/// showed and what the model said meanwhile, and presses its OK button.
class TBoxWatcher {
 public:
  TBoxWatcher() {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
    FTimer.start();
  }
  struct TSeen {
    QMessageBox::Icon Icon;
    QString Text, Title;
    std::string LastStatusLine;
  };
  const std::optional<TSeen>& Seen() const { return FSeen; }

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || FSeen) return;
    FSeen = TSeen{box->icon(), box->text(), box->windowTitle(), LastStatusLine()};
    FTimer.stop();
    box->button(QMessageBox::Ok)->click();
  }

  QTimer FTimer;
  std::optional<TSeen> FSeen;
};

/// The operator picks "This Name" by typing the name.
void TypeLogName(TQtFormWindow& window, const std::string& name) {
  auto& edit = TShownMainForm::Widget<QLineEdit>(*MainForm->GivenNameEdit);
  edit.setFocus();
  edit.selectAll();
  QTest::keyClicks(&edit, QString::fromStdString(name));
  ASSERT_TRUE(MainForm->GivenNameRadio->Checked());
}

TEST_F(MainWindow, alt_a_starts_and_alt_o_stops_an_acquisition_whose_readings_show_meanwhile) {
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(LastStatusLine(), "Started.");
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->StartButton).isEnabled());
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->StopButton).isEnabled());
  EXPECT_FALSE(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 0)->isEnabled());
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->GivenNameEdit).isEnabled());
  EXPECT_EQ(FocusedControlName(), MainForm->ActiveControl()->Name());

  // The labels change from buffer to buffer.
  ASSERT_TRUE(RunLoopUntil([] { return !LabelText(MainForm->TimestampLabel).isEmpty(); }));
  const QString first = LabelText(MainForm->TimestampLabel);
  ASSERT_TRUE(RunLoopUntil([&] { return LabelText(MainForm->TimestampLabel) != first; }));
  EXPECT_TRUE(LabelText(MainForm->TimestampLabel).endsWith(QString::fromUtf8("\u00B5s")));
  EXPECT_TRUE(LabelText(MainForm->ADCLabel0).startsWith("ADC 0: "));
  EXPECT_TRUE(LabelText(MainForm->ADCLabel1).startsWith("ADC 1: "));
  const auto path = TestOutputFolder() / "main_window_acquiring.png";
  EXPECT_TRUE(FWindow.grab().save(QString::fromStdString(path.string())));

  QTest::keyClick(FWindow.focusWidget(), Qt::Key_O, Qt::AltModifier);
  const QStringList status = TShownMainForm::Widget<QPlainTextEdit>(*MainForm->LogMemo).toPlainText().split('\n');
  ASSERT_EQ(status.size(), 5);
  EXPECT_EQ(status[0], QString::fromUtf8("Starting\u2026"));
  EXPECT_EQ(status[2], QString::fromUtf8("Stopping\u2026"));
  EXPECT_EQ(status[3], "Stopped.");
  EXPECT_TRUE(status[4].startsWith("Acquired to "));
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->StartButton).isEnabled());
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->StopButton).isEnabled());
  EXPECT_TRUE(FWindow.RadioItemOf(*MainForm->AD0RangeRadios, 0)->isEnabled());
}

TEST_F(MainWindow, a_log_file_in_a_missing_folder_shows_the_stop_box_and_the_window_stays_stopped) {
  const std::string name = (FConfig.Folder() / "missing" / "Log.csv").string();
  TypeLogName(FWindow, name);
  TBoxWatcher watcher;
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(watcher.Seen().has_value());
  EXPECT_EQ(watcher.Seen()->Icon, QMessageBox::Critical);
  // The system's cause below the seeded text, as a headless run prints it.
  EXPECT_EQ(watcher.Seen()->Text,
            QString::fromStdString("Cannot create file " + name + ".\n\nNo such file or directory: " + name));
  EXPECT_EQ(watcher.Seen()->Title, QString::fromStdString(Application->Title()));
  EXPECT_EQ(LastStatusLine(), "Starting\x85");
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->StartButton).isEnabled());
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->StopButton).isEnabled());
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->GivenNameEdit).isEnabled());
}

/// Holds the log writer's writes at a gate; once opened, they fail as on a
/// full disk. Installed while no writer runs.
class TWriteGate {
 public:
  TWriteGate() {
    FOpen = false;
    SysCalls().write = &Write;
  }
  ~TWriteGate() {
    // A test that failed early must not leave the writer stuck at the gate.
    OpenToFailures();
    SysCalls().write = RealSysCalls().write;
  }
  /// Whether a write waits at the gate.
  static bool AWriteWaits() {
    std::lock_guard lock(FMutex);
    return FWaiting > 0;
  }
  static void OpenToFailures() {
    {
      std::lock_guard lock(FMutex);
      FOpen = true;
    }
    FChanged.notify_all();
  }

 private:
  static ssize_t Write(int, const void*, size_t) {
    std::unique_lock lock(FMutex);
    ++FWaiting;
    FChanged.wait(lock, [] { return FOpen; });
    --FWaiting;
    errno = ENOSPC;
    return -1;
  }
  static inline std::mutex FMutex;
  static inline std::condition_variable FChanged;
  static inline int FWaiting = 0;
  static inline bool FOpen = false;
};

TEST_F(MainWindow, a_write_error_while_stop_waits_shows_the_writers_box_once_stop_has_ended) {
  TypeLogName(FWindow, (FConfig.Folder() / "Log.csv").string());
  // The gate fails every write of the process: the run record's would add its own lines.
  MainForm->Acquisition->Session().SetRunRecordWanted(false);
  TWriteGate gate;
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(LastStatusLine(), "Started.");
  ASSERT_TRUE(RunLoopUntil([] { return TWriteGate::AWriteWaits() && !LabelText(MainForm->ADCLabel0).isEmpty(); }));

  // From here the main thread runs no loop pass before Stop: the writer
  // fails while Stop waits for it, and ends without waiting for its box.
  TWriteGate::OpenToFailures();
  TBoxWatcher watcher;
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_O, Qt::AltModifier);

  ASSERT_TRUE(watcher.Seen().has_value());
  EXPECT_EQ(watcher.Seen()->Icon, QMessageBox::Warning);
  EXPECT_EQ(watcher.Seen()->Text, QString::fromStdString("Stream write error\n\nNo space left on device: " +
                                                         (FConfig.Folder() / "Log.csv").string()));
  EXPECT_EQ(watcher.Seen()->Title, "EWriteError");
  EXPECT_TRUE(QString::fromStdString(watcher.Seen()->LastStatusLine).startsWith("Acquired to "))
      << "shown once Stop had ended";
  EXPECT_FALSE(MainForm->Acquisition->LastLogComplete());
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->StartButton).isEnabled());
}

/// Holds the next modal box up until `hold` has passed, noting the latest
/// reading's timestamp as the box came and as it goes, then presses its OK
/// button.
class TBoxHolder {
 public:
  explicit TBoxHolder(std::chrono::milliseconds hold) : FHold(hold) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
    FTimer.start();
  }
  bool Done() const { return FDone; }
  QString Text, Title;
  std::uint32_t Before = 0, After = 0;

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || FDone) return;
    const auto now = std::chrono::steady_clock::now();
    if (!FShown) {
      FShown = now;
      Text = box->text();
      Title = box->windowTitle();
      Before = MainForm->Acquisition->Samples().LastTimestamp;
      const auto path = TestOutputFolder() / "main_window_writers_box.png";
      EXPECT_TRUE(box->grab().save(QString::fromStdString(path.string())));
      return;
    }
    if (now - *FShown < FHold) return;
    After = MainForm->Acquisition->Samples().LastTimestamp;
    FDone = true;
    FTimer.stop();
    box->button(QMessageBox::Ok)->click();
  }

  std::chrono::milliseconds FHold;
  QTimer FTimer;
  std::optional<std::chrono::steady_clock::time_point> FShown;
  bool FDone = false;
};

// The box is modal, shown from a message: its own loop goes on polling, as
// under any box (the labels wait for it, the acquisition does not).
TEST_F(MainWindow, the_writers_box_shows_from_the_loop_and_the_acquisition_runs_on_while_it_is_up) {
  TypeLogName(FWindow, (FConfig.Folder() / "Log.csv").string());
  // The gate fails every write of the process: the run record's would add its own lines.
  MainForm->Acquisition->Session().SetRunRecordWanted(false);
  TWriteGate gate;
  TWriteGate::OpenToFailures();  // the first write fails
  // Three seconds with the box up: at the default rate the device's ring
  // would overrun after about 1.3 s without polls.
  TBoxHolder holder(std::chrono::seconds(3));
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(LastStatusLine(), "Started.");
  ASSERT_TRUE(RunLoopUntil([&] { return holder.Done(); }));
  EXPECT_EQ(holder.Text, QString::fromStdString("Stream write error\n\nNo space left on device: " +
                                                (FConfig.Folder() / "Log.csv").string()));
  EXPECT_EQ(holder.Title, "EWriteError");
  EXPECT_GT(holder.After, holder.Before) << "the acquisition stood still while the box was up";
  EXPECT_TRUE(MainForm->Acquisition->Acquiring());

  TBoxWatcher watcher;  // the box was the writer's only one: Stop shows none
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_O, Qt::AltModifier);
  Application->ProcessMessages();  // whatever the writer posted
  EXPECT_FALSE(watcher.Seen().has_value());
  const QStringList status = TShownMainForm::Widget<QPlainTextEdit>(*MainForm->LogMemo).toPlainText().split('\n');
  ASSERT_EQ(status.size(), 5);
  EXPECT_EQ(status[3], "Stopped.") << "no overrun while the box was up";
  EXPECT_FALSE(MainForm->Acquisition->LastLogComplete());
}

TEST_F(MainWindow, closing_the_window_while_acquiring_stops_first) {
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(RunLoopUntil([] { return !LabelText(MainForm->TimestampLabel).isEmpty(); }));
  FWindow.close();
  EXPECT_FALSE(MainForm->Acquisition->Acquiring());
  EXPECT_TRUE(QString::fromStdString(LastStatusLine()).startsWith("Acquired to "));
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
