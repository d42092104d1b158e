#pragma once
// What the window tests share: a temporary configuration folder, the
// application with the Qt backend and the main form, and ways to find the
// widgets that draw the form's controls.

#include <QApplication>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/framework/application.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_form_window.h"
#include "ui/main_form.h"
#include "ui/main_form_layout.h"

/// A fresh configuration folder for the stored range choices, removed after.
class TTemporaryConfig {
 public:
  TTemporaryConfig() {
    char pattern[] = "/tmp/tarnwick-qt-XXXXXX";
    FFolder = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", FFolder.c_str(), 1);
  }
  ~TTemporaryConfig() {
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  TTemporaryConfig(const TTemporaryConfig&) = delete;
  TTemporaryConfig& operator=(const TTemporaryConfig&) = delete;
  const std::filesystem::path& Folder() const { return FFolder; }

 private:
  std::filesystem::path FFolder;
};

/// The simulator configured by `sim` (KELVUS_SIM) for the object's lifetime.
class TSimulation {
 public:
  explicit TSimulation(const std::string& sim) { setenv("KELVUS_SIM", sim.c_str(), 1); }
  ~TSimulation() { unsetenv("KELVUS_SIM"); }
  TSimulation(const TSimulation&) = delete;
  TSimulation& operator=(const TSimulation&) = delete;
};

/// The application object with the Qt backend and the main form shown, as
/// the program entry makes them.
class TShownMainForm {
 public:
  /// beforeShow: what the program adds to the form before it shows (its menu bar).
  explicit TShownMainForm(const std::function<void(TMainForm&)>& beforeShow = {}) {
    FApplication = std::make_unique<TApplication>();
    Application->SetBackend(std::make_unique<TQtBackend>());
    Application->Initialize();
    Application->CreateForm(MainForm);
    if (beforeShow) beforeShow(*MainForm);
    MainForm->Show();
    Settle();
  }
  ~TShownMainForm() {
    FApplication.reset();
    MainForm = nullptr;
  }
  TShownMainForm(const TShownMainForm&) = delete;
  TShownMainForm& operator=(const TShownMainForm&) = delete;

  /// Handles everything waiting: Qt's events, messages, sent calls.
  static void Settle() {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  }
  static TQtFormWindow& Window() { return *QtWindowOf(*MainForm); }
  static QWidget& Widget(const TControl& control) { return *Window().WidgetOf(control); }
  template <class TWidget>
  static TWidget& Widget(const TControl& control) {
    return *qobject_cast<TWidget*>(Window().WidgetOf(control));
  }

 private:
  std::unique_ptr<TApplication> FApplication;
};

/// Where the tests leave their screenshots.
inline std::filesystem::path TestOutputFolder() {
  std::filesystem::path folder = TARNWICK_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(folder);
  return folder;
}

/// A control's place in its parent, as its layout row gives it.
inline QRect LaidOutPlace(const TControlLayout& row) { return {row.Left, row.Top, row.Width, row.Height}; }

/// Its place once the window is `by` wider: aligned controls and those
/// anchored left and right widen, those anchored right only move.
inline QRect WidenedPlace(const TControlLayout& row, int by) {
  QRect place = LaidOutPlace(row);
  const bool left = (row.Anchors & akLeft) != 0, right = (row.Anchors & akRight) != 0;
  if (row.Align != alNone || (left && right)) {
    place.setWidth(place.width() + by);
  } else if (right) {
    place.translate(by, 0);
  }
  return place;
}
