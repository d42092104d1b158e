// The main window's menu bar drawn by the Qt backend: above the seeded
// controls, which keep their places; Ctrl+Q stopping a run and quitting;
// the device settings dialog choosing a library file; F1's help window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <string>

#include "tests/qt/qt_test_support.h"
#include "ui/library_choice.h"
#include "ui/main_menu.h"
#include "ui/sigrok_settings.h"

namespace {

// Drives the main window with synthetic key presses and checks the widgets together with the model
// behind them. Each test starts from a fresh fixture, whose window is shown with its menu bar, a
// temporary configuration and one simulated device. A key that opens a modal dialog does not
// return until that dialog closes, so such a test creates a TDialogHand first, which then acts
// from inside the dialog's loop. What the hand sees leaves through captured locals, mostly checked
// after the key press.
class MainMenu : public testing::Test {
 protected:
  MainMenu() { NoteSigrokEnvironment(); }
  // Runs while the window still exists, since members are destroyed after this body. It puts the
  // simulator back after a test that chose another library, because that choice outlasts the
  // window.
  ~MainMenu() override { UseSimulatorInstead(); }

  // Members are built in this order, so the configuration and the simulated device are in place
  // before the window shows, and they outlive it.
  TTemporaryConfig FConfig;
  // An entry that fits the device box: the window keeps its designed size.
  TSimulation FSimulation{"device 0 name=Short"};
  TShownMainForm FShown{[](TMainForm& form) { AddMainMenu(form, "Qt"); }};
  TQtFormWindow& FWindow = TShownMainForm::Window();
};

/// Runs `act` on the next modal dialog once it shows, from inside its loop.
class TDialogHand {
 public:
  // Must be built before the key press that opens the dialog. The timer polls until a modal dialog
  // is up; message boxes are passed over and polling goes on.
  explicit TDialogHand(std::function<void(QDialog&)> act) : FAct(std::move(act)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || qobject_cast<QMessageBox*>(dialog) != nullptr) return;
      // Stopped before acting, so one hand serves one dialog and leaves later ones alone.
      FTimer.stop();
      // Its keys are shortcuts, which only an active window takes.
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
      FAct(*dialog);
    });
    FTimer.start(10);
  }

 private:
  std::function<void(QDialog&)> FAct;
  // Declared last and so destroyed first: its connection to `this` ends before FAct goes.
  QTimer FTimer;
};

TEST_F(MainMenu, stands_above_the_controls_which_keep_the_client_area_and_their_places) {
  QMenuBar* bar = FWindow.MenuBar();
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* action : bar->actions()) titles << action->text();
  EXPECT_EQ(titles, QStringList({"File", "Device", "Help"}));
  EXPECT_EQ(FWindow.ClientWidget()->geometry(), QRect(0, bar->height(), 216, 480));
  // The bar adds to the window's height instead of taking from the controls: a bar 20 high would
  // give a window of 216 x 500 and still a client area of 216 x 480.
  EXPECT_EQ(FWindow.size(), QSize(216, 480 + bar->height()));
  EXPECT_EQ(TShownMainForm::Widget(*MainForm->StopButton).geometry(), QRect(112, 8, 96, 24));
  EXPECT_EQ(TShownMainForm::Widget(*MainForm->LogMemo).geometry(), QRect(0, 369, 216, 111));
  // Resized by the window manager: the model gets the area below the bar.
  FWindow.resize(316, 580 + bar->height());
  TShownMainForm::Settle();
  EXPECT_EQ(MainForm->ClientWidth(), 316);
  EXPECT_EQ(MainForm->ClientHeight(), 580);
  const auto path = TestOutputFolder() / "main_window_menu_bar.png";
  EXPECT_TRUE(FWindow.grab().save(QString::fromStdString(path.string())));
}

TEST_F(MainMenu, ctrl_q_stops_a_run_and_quits) {
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(MainForm->Acquisition->Acquiring());
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(MainForm->Acquisition->Acquiring());
  EXPECT_TRUE(Application->Terminated());
  const TStrings& lines = MainForm->LogMemo->Lines();
  // The last line but one, because stopping adds a closing "Acquired to" line after it.
  EXPECT_EQ(lines[lines.Count() - 2], "Stopped.");
}

TEST_F(MainMenu, ctrl_l_chooses_a_library_file_which_the_title_and_the_status_log_name) {
  int shown = 0;
  QString problem;
  TDialogHand hand([&](QDialog& dialog) {
    ++shown;
    EXPECT_EQ(dialog.windowTitle(), "Device Library");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("Simulator")->isChecked());
    // A missing file first: the dialog stays and says why.
    dialog.findChild<QRadioButton*>("File")->click();
    auto* file = dialog.findChild<QLineEdit*>("LibraryFile");
    file->setText("/nonexistent/libgone.so");
    QTest::keyClick(&dialog, Qt::Key_Return);
    auto* label = dialog.findChild<QLabel*>("Problem");
    // Copied now, since the second Return closes the dialog.
    problem = label->text();
    EXPECT_TRUE(dialog.isVisible());
    file->setText(TARNWICK_TEST_LIBKELVUS);
    QTest::keyClick(&dialog, Qt::Key_Return);
  });
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_L, Qt::ControlModifier);
  // Shows that the hand did run; otherwise its checks would be skipped silently.
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(problem.startsWith("the device library /nonexistent/libgone.so cannot be loaded"))
      << problem.toStdString();
  EXPECT_EQ(DeviceLibraryInUse().Choice, TARNWICK_TEST_LIBKELVUS);
  EXPECT_EQ(FWindow.windowTitle(), QString::fromUtf8("Tarnwick \u2013 libkelvus.so"));
  const TStrings& lines = MainForm->LogMemo->Lines();
  EXPECT_EQ(lines[lines.Count() - 1], "Device library: libkelvus.so.");
  EXPECT_EQ(MainForm->DeviceCombo->Items().Count(), 1);
}

TEST_F(MainMenu, browse_fills_in_the_library_file_and_cancel_changes_nothing) {
  QString chosen;
  // Starts as the opposite of the expected value, so a hand that never ran fails the test.
  bool fileChecked = false;
  TDialogHand hand([&](QDialog& dialog) {
    // The click returns with the file dialog still open, so it can be found as a child and driven
    // from here.
    dialog.findChild<QPushButton*>("Browse")->click();
    auto* files = dialog.findChild<QFileDialog*>("LibraryFileDialog");
    ASSERT_NE(files, nullptr);
    files->selectFile(TARNWICK_TEST_LIBKELVUS);
    // QFileDialog declares accept() protected; through the base class it is public, and the
    // virtual call still reaches the file dialog's own version.
    static_cast<QDialog*>(files)->accept();  // as its Open button does
    chosen = dialog.findChild<QLineEdit*>("LibraryFile")->text();
    fileChecked = dialog.findChild<QRadioButton*>("File")->isChecked();
    // Ends the modal loop, without which the key press below would not return.
    dialog.reject();
  });
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(chosen.toStdString(), TARNWICK_TEST_LIBKELVUS);
  EXPECT_TRUE(fileChecked);
  EXPECT_EQ(DeviceLibraryInUse().Choice, "simulator");
  EXPECT_EQ(FWindow.windowTitle(), "Tarnwick");
}

TEST_F(MainMenu, a_kelvus_sigrok_of_the_user_is_shown_and_wins_over_the_fields) {
  setenv("KELVUS_SIGROK", "driver demo; rate 50", 1);
  // The fixture noted the environment before the variable was set, so it has to be noted again.
  NoteSigrokEnvironment();
  QString shown;
  bool driversEnabled = true;
  TDialogHand hand([&](QDialog& dialog) {
    shown = dialog.findChild<QLabel*>("Environment")->text();
    driversEnabled = dialog.findChild<QLineEdit*>("Drivers")->isEnabled();
    dialog.reject();
  });
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_L, Qt::ControlModifier);
  // Restored before the checks, so that a failing one cannot leave the setting to later tests.
  unsetenv("KELVUS_SIGROK");
  NoteSigrokEnvironment();
  EXPECT_EQ(shown.toStdString(), "KELVUS_SIGROK is set, and its settings win over these:\ndriver demo; rate 50");
  EXPECT_FALSE(driversEnabled);
}

TEST_F(MainMenu, f1_shows_the_help_which_escape_closes) {
  // The help window is not modal: the key press returns while it is open, so it is looked up among
  // the top-level windows without a TDialogHand.
  QTest::keyClick(FWindow.focusWidget(), Qt::Key_F1);
  QWidget* help = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == "Tarnwick Help") help = widget;
  }
  ASSERT_NE(help, nullptr);
  const QString text = help->findChild<QTextBrowser*>()->toPlainText();
  EXPECT_TRUE(text.contains("Using it")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("KELVUS_SIGROK"));
  help->activateWindow();
  // Escape is sent only once the window is active, as its shortcuts need that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(help));
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
}

}  // namespace
