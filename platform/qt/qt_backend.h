#pragma once
// The Qt 6 Widgets backend: the control model's forms drawn in real windows,
// and message boxes as modal Qt dialogs. Include this header anywhere; only
// platform/qt's own files include Qt headers.
//
// Supports: the application loop's verbs (pending events handled without
// blocking, waiting for an event, a posted message, a sent call or a deadline,
// waking from any thread), deferred deletes at loop level 0, forms as
// described in platform/qt/qt_form_window.h, message boxes with the icons of
// the MB_ICON styles, the button sets MB_OK to MB_RETRYCANCEL and the
// MB_DEFBUTTON choices, on the main thread whichever thread asks: modal when
// the main thread asks, modeless (the loop goes on) when another thread does;
// charts from the factory it was given (none without one); the device
// settings dialog (modal over its form) and document windows; the
// application's idle work in every loop that runs while ours waits in Qt
// (modal boxes, file dialogs, the wait for modeless boxes).
// Not yet: more than one application object using Qt at a time; a box shown
// while another is up handles the calls other threads send to the main
// thread (a second box) only once it is dismissed; MB_HELP, MB_SETFOREGROUND
// and the other window flags of MessageBoxA.

#include <functional>
#include <memory>

#include "platform/framework/backend.h"

/// Whether Qt can open a screen: a platform named in QT_QPA_PLATFORM (the
/// offscreen one for tests), an X11 DISPLAY or a WAYLAND_DISPLAY.
bool QtDisplayAvailable();

/// Makes the chart beside a form (platform/qtchart's CreateQtChart).
using TQtChartFactory = std::function<std::unique_ptr<TChart>(TForm& form)>;

class TQtBackend : public TBackend {
 public:
  /// Without a chart factory the backend draws no chart.
  explicit TQtBackend(TQtChartFactory chartFactory = {});
  ~TQtBackend() override;

  /// Creates the QApplication (unless one exists), the style and the fonts,
  /// and makes posted messages and Wake() end the wait for Qt's events.
  void Init() override;
  bool HasDisplay() const override { return true; }
  void ShowForm(TForm& form) override;
  bool ProcessPendingEvents() override;
  void WaitForEvents(Clock::time_point deadline) override;
  void Wake() override;
  int ShowModalBox(const std::string& text, const std::string& caption, std::uint32_t type) override;
  /// A top-level box; dismissed unanswered boxes answer as Escape would.
  void ShowModelessBox(const std::string& text, const std::string& caption, std::uint32_t type,
                       std::function<void(int)> answered) override;
  bool WaitForModelessBoxes() override;
  /// By a timer that our dispatches and loops arm, and that fires only when
  /// a loop runs inside them (any loop that runs Qt's timers).
  void ServeNestedLoops(TNestedLoopPass pass) override;
  std::unique_ptr<TChart> CreateChart(TForm& form) override;
  std::optional<TDeviceSettingsFields> EditDeviceSettings(TForm& owner, const TDeviceSettingsRequest& request) override;
  void ShowDocument(const std::string& title, const std::string& markdown) override;
  /// Qt's version as it runs.
  std::string DrawingLibraries() const override;
  void Shutdown() override;

  struct TState;

 private:
  std::unique_ptr<TState> FState;
};
