#pragma once
// The seam between the application object and a drawing backend.
//
// The application's message loop is ours; a backend only provides the verbs
// below. It draws forms and keeps them in step with the model through
// TForm::SetObserver(), and hands the operator's input to the model through
// operator_input.h, which raises the events and shows any error that leaves
// a handler. Only a backend's own files include its toolkit's headers.
//
// Every verb but Wake() is called on the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/framework/chart.h"
#include "platform/framework/device_settings_dialog.h"

class TForm;

/// The application's idle work for a loop that is not its own (see
/// TApplication::NestedLoopPass): runs it once and says how soon it wants to
/// run again (zero: at once; none: not by itself).
using TNestedLoopPass = std::function<std::optional<std::chrono::microseconds>()>;

class TBackend {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~TBackend() = default;

  /// Once, from Application->Initialize(). A backend that does not sleep in
  /// MessageQueue().WaitUntil() registers MessageQueue().SetWaker() here, so
  /// that posted messages and MessageQueue().Wake() end its waits.
  virtual void Init() = 0;
  /// Whether forms and message boxes appear on a screen. Without one, message
  /// boxes and the error display go to standard error.
  virtual bool HasDisplay() const = 0;
  /// Creates the form's window if it has none, observes the form and shows it
  /// with its active control focused. The form is already visible in the model.
  virtual void ShowForm(TForm& form) = 0;
  /// Handles the events that are waiting, without blocking. True when it
  /// handled any (the loop then calls no idle handler on this pass).
  virtual bool ProcessPendingEvents() = 0;
  /// Blocks until an event of its own arrives, a message is posted, Wake() is
  /// called (also one called before this wait began and not yet consumed) or
  /// the deadline passes; Clock::time_point::max() means no deadline.
  virtual void WaitForEvents(Clock::time_point deadline) = 0;
  /// Safe from any thread: ends the current or the next WaitForEvents().
  virtual void Wake() = 0;
  /// Shows a modal message box and returns the button pressed (IDOK, ...).
  /// Text and caption are Windows-1252.
  virtual int ShowModalBox(const std::string& text, const std::string& caption, std::uint32_t type) = 0;
  /// Shows a box with no owner window that leaves the application's loop
  /// running, and returns at once; answered(button) runs on the main thread
  /// once the box is dismissed, at the latest at Shutdown().
  virtual void ShowModelessBox(const std::string& text, const std::string& caption, std::uint32_t type,
                               std::function<void(int)> answered) = 0;
  /// Returns once every box of ShowModelessBox() has been dismissed, letting
  /// only those boxes take input meanwhile; false at once when none is up.
  virtual bool WaitForModelessBoxes() = 0;
  /// Once, from Application->Initialize(): every loop that runs while the
  /// application's own loop waits in this backend (a modal box, a file
  /// dialog, a wait for modeless boxes) calls `pass` within a short time, and
  /// again as it asks. A backend whose boxes return at once opens no loop
  /// and may ignore it.
  virtual void ServeNestedLoops(TNestedLoopPass pass) {}
  /// A chart in a window of its own beside `form`, or nullptr when this
  /// backend draws none. The chart must be destroyed before Shutdown().
  virtual std::unique_ptr<TChart> CreateChart(TForm& form) = 0;
  /// Shows the device settings dialog over `owner` and returns once it is
  /// closed: the fields applied with OK, or none when cancelled. Without a
  /// screen: none at once.
  virtual std::optional<TDeviceSettingsFields> EditDeviceSettings(TForm& owner, const TDeviceSettingsRequest& request) {
    (void)owner;
    (void)request;
    return std::nullopt;
  }
  /// Shows a text (Markdown, UTF-8) in a window of its own that stays
  /// until closed, and returns at once; showing it again raises the window.
  /// Without a screen: nothing.
  virtual void ShowDocument(const std::string& title, const std::string& markdown) {
    (void)title;
    (void)markdown;
  }
  /// The window toolkit and the libraries that draw, with their versions
  /// ("Qt 6.4.2, QCustomPlot 2.1.1"); empty when nothing draws.
  virtual std::string DrawingLibraries() const { return {}; }
  /// Once, when the application object goes, after its forms are destroyed.
  virtual void Shutdown() = 0;
};
