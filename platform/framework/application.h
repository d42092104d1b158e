#pragma once
// The application object: main form, message loop, idle event, timers and
// the default error display for exceptions that leave an event handler.
//
// The loop, one pass (HandleMessage):
//   1. the backend's waiting events and the calls other threads sent to the
//      main thread are handled;
//   2. one posted message is delivered, or else one due timer runs;
//   3. if nothing at all was handled, OnIdle runs with Done set to true; Done
//      left true makes the pass sleep until a message, a timer, a sent call or
//      a backend event arrives (no processor time), or at most IdlePollInterval
//      when that is set; Done set to false makes the next pass poll again at
//      once.
// A pass that handled something runs OnIdle too once IdlePollInterval has
// passed since it last ran, so that a stream of events cannot starve it.
// An exception leaving any handler the loop runs goes to HandleException.
//
// A loop that a handler opens (a modal box, a file dialog) runs OnIdle too,
// through the backend (NestedLoopPass), so that an idle handler that polls a
// device goes on while it is up. Posted messages, timers and sent calls wait
// for this loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/backend.h"
#include "platform/framework/classes.h"
#include "platform/framework/forms.h"
#include "platform/framework/messages.h"

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using TTimerId = std::uint32_t;

class TApplication : public TComponent {
 public:
  using Clock = std::chrono::steady_clock;

  /// Becomes `Application`; only one may exist at a time. Create it on the
  /// main thread. Without SetBackend() it uses the null backend.
  TApplication();
  ~TApplication() override;

  /// Before Initialize(): the backend that draws the forms.
  void SetBackend(std::unique_ptr<TBackend> backend);
  TBackend& Backend() { return *FBackend; }
  void Initialize();

  /// Creates a form owned by the application and stores it in `reference`;
  /// the first one becomes the main form, whose handle MainWindowHandle()
  /// gives. OnCreate runs once all controls exist, before the form is shown;
  /// an exception leaving it goes to the error display.
  template <class TFormClass>
  void CreateForm(TFormClass*& reference) {
    auto* form = new TFormClass(this);
    reference = form;
    FormCreated(*form);
  }
  TForm* MainForm() const { return FMainForm; }
  /// Called by a form's destruction.
  void FormDestroying(TForm& form);

  /// Shows the main form and runs the loop until Terminate().
  void Run();
  /// One pass of the loop (see above); may sleep when idle.
  void HandleMessage();
  /// Handles everything waiting (backend events, sent calls, messages, due
  /// timers) without idling or sleeping.
  void ProcessMessages();
  /// Ends Run() after the current pass. Safe from any thread.
  void Terminate();
  bool Terminated() const;

  /// The application's own window: receives WM_SETTINGCHANGE.
  HWND Handle() const { return &FHandle; }
  /// Regional settings changed: reads them again.
  void SettingsChanged();

  /// Program file name without folder, cut at its first ".", lower case
  /// after the first character, unless set.
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string title) { FTitle = std::move(title); }

  /// Handles the exception being handled: OnException if set, otherwise the
  /// default error display.
  void HandleException(TObject* Sender);
  /// The default error display: a stop box titled Title(), with the message
  /// and a full stop added when its last character is above ".".
  void ShowException(const std::exception& E);
  /// Runs call; an exception leaving it goes to HandleException(sender).
  void RunHandler(TObject* sender, const std::function<void()>& call);

  /// Calls onTimer on the loop every interval (at the earliest) until
  /// KillTimer. Main thread only.
  TTimerId SetTimer(std::chrono::milliseconds interval, std::function<void()> onTimer);
  void KillTimer(TTimerId id);

  /// One pass of a loop that a handler opened: OnIdle with Done set to
  /// true, unless OnIdle is running already (it opened the loop). Returns
  /// how soon that loop should call again: zero when Done was cleared,
  /// IdlePollInterval when it is set, otherwise none.
  std::optional<std::chrono::microseconds> NestedLoopPass();

  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  /// While not zero, a pass whose OnIdle left Done true sleeps at most this
  /// long: for an idle handler that polls something which cannot wake the
  /// loop, such as a device filling its buffers by itself.
  std::chrono::microseconds IdlePollInterval{0};

 private:
  struct TTimer {
    TTimerId id;
    std::chrono::milliseconds interval;
    Clock::time_point due;
    std::function<void()> onTimer;
  };

  void FormCreated(TForm& form);
  /// Steps 1 and 2 of a pass; whether anything was handled.
  bool HandleWaiting(Clock::time_point timersDueBy);
  bool DeliverPostedMessage();
  bool RunDueTimer(Clock::time_point dueBy);
  void Idle();
  /// OnIdle, unless it is running already.
  void RunIdleHandler(bool& done);
  /// Whether a polling OnIdle has waited longer than IdlePollInterval.
  bool IdleOverdue() const;
  Clock::time_point NextTimerDue() const;
  /// When an idle pass that left Done true must end its sleep.
  Clock::time_point IdleDeadline() const;
  void Deliver(TQueuedMessage& queued);

  std::unique_ptr<TBackend> FBackend;
  TForm* FMainForm = nullptr;
  std::string FTitle;
  std::vector<TTimer> FTimers;
  TTimerId FNextTimerId = 1;
  mutable TWindowHandle FHandle;
  std::atomic<bool> FTerminated{false};
  bool FInitialized = false;
  /// OnIdle is running: a loop it opens must not run it again.
  bool FIdling = false;
  /// When OnIdle last began.
  Clock::time_point FLastIdle;
};

/// The application object, nullptr while none exists.
extern TApplication* Application;
