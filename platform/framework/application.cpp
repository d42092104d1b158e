#include "platform/framework/application.h"

#include <algorithm>
#include <stdexcept>

#include "platform/framework/error_display.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"
#include "platform/framework/null_backend.h"
#include "platform/os/regional.h"

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent(nullptr), FBackend(std::make_unique<TNullBackend>()), FTitle(ProgramTitle()) {
  if (Application != nullptr) {
    throw std::logic_error(
        "Only one application object may exist at a time: destroy the first before creating another");
  }
  // Messages left by an earlier application object are for windows long gone.
  MessageQueue().Clear();
  Application = this;
}

TApplication::~TApplication() {
  // The forms go first, while they can still tell this object that they go.
  DestroyComponents();
  if (FInitialized) {
    if (FBackend->HasDisplay()) SetMessageBoxDisplay({});
    FBackend->Shutdown();
  }
  MessageQueue().Clear();
  Application = nullptr;
}

void TApplication::SetBackend(std::unique_ptr<TBackend> backend) {
  if (FInitialized) throw std::logic_error("Application->SetBackend must come before Application->Initialize");
  if (backend == nullptr) backend = std::make_unique<TNullBackend>();
  FBackend = std::move(backend);
}

void TApplication::Initialize() {
  if (FInitialized) return;
  FBackend->Init();
  FBackend->ServeNestedLoops([this] { return NestedLoopPass(); });
  if (FBackend->HasDisplay()) {
    TBackend* backend = FBackend.get();
    SetMessageBoxDisplay({
        [backend](const std::string& text, const std::string& caption, std::uint32_t type) {
          return backend->ShowModalBox(text, caption, type);
        },
        [backend](const std::string& text, const std::string& caption, std::uint32_t type,
                  std::function<void(int)> answered) {
          backend->ShowModelessBox(text, caption, type, std::move(answered));
        },
        [backend] { return backend->WaitForModelessBoxes(); },
    });
  }
  FInitialized = true;
}

void TApplication::FormCreated(TForm& form) {
  if (FMainForm == nullptr) {
    FMainForm = &form;
    SetMainWindowHandle(form.Handle());
  }
  RunHandler(&form, [&form] { form.DoCreate(); });
}

void TApplication::FormDestroying(TForm& form) {
  if (&form != FMainForm) return;
  FMainForm = nullptr;
  SetMainWindowHandle(nullptr);
}

void TApplication::Run() {
  if (FMainForm == nullptr) return;
  RunHandler(FMainForm, [this] { FMainForm->Show(); });
  while (!Terminated()) HandleMessage();
}

void TApplication::HandleMessage() {
  if (!HandleWaiting(Clock::now())) {
    Idle();
  } else if (IdleOverdue()) {
    // A stream of events (a window being resized) must not starve an idle
    // handler that polls: it runs at least every IdlePollInterval.
    bool done = true;
    RunIdleHandler(done);
  }
}

bool TApplication::IdleOverdue() const {
  if (!OnIdle || IdlePollInterval <= std::chrono::microseconds::zero()) return false;
  return Clock::now() - FLastIdle >= IdlePollInterval;
}

void TApplication::ProcessMessages() {
  // Timers that fall due meanwhile wait for the loop, so that a short timer
  // cannot keep this from returning.
  const Clock::time_point start = Clock::now();
  while (HandleWaiting(start)) {
  }
}

void TApplication::Terminate() {
  FTerminated.store(true);
  FBackend->Wake();
}

bool TApplication::Terminated() const { return FTerminated.load(); }

bool TApplication::HandleWaiting(Clock::time_point timersDueBy) {
  bool handled = false;
  RunHandler(this, [&] { handled = FBackend->ProcessPendingEvents(); });
  if (ServiceMainThreadCalls()) handled = true;
  if (DeliverPostedMessage() || RunDueTimer(timersDueBy)) return true;
  return handled;
}

bool TApplication::DeliverPostedMessage() {
  std::optional<TQueuedMessage> queued = MessageQueue().TryTake();
  if (!queued) return false;
  Deliver(*queued);
  return true;
}

void TApplication::Deliver(TQueuedMessage& queued) {
  if (queued.Window == Handle()) {
    if (queued.Message.Msg == WM_SETTINGCHANGE) RunHandler(this, [this] { SettingsChanged(); });
    return;
  }
  // A message for a window that is gone is dropped.
  TWinControl* control = TWinControl::FindControl(queued.Window);
  if (control == nullptr) return;
  RunHandler(control, [&] { control->Dispatch(queued.Message); });
}

bool TApplication::RunDueTimer(Clock::time_point dueBy) {
  auto due =
      std::min_element(FTimers.begin(), FTimers.end(), [](const TTimer& a, const TTimer& b) { return a.due < b.due; });
  if (due == FTimers.end() || due->due > dueBy) return false;
  due->due = Clock::now() + due->interval;
  // A copy: the handler may kill its own timer.
  std::function<void()> onTimer = due->onTimer;
  RunHandler(this, onTimer);
  return true;
}

TApplication::Clock::time_point TApplication::NextTimerDue() const {
  Clock::time_point next = Clock::time_point::max();
  for (const TTimer& timer : FTimers) next = std::min(next, timer.due);
  return next;
}

void TApplication::Idle() {
  bool done = true;
  RunIdleHandler(done);
  // Left true, Done lets the main thread sleep until there is work again.
  if (done && !Terminated()) FBackend->WaitForEvents(IdleDeadline());
}

void TApplication::RunIdleHandler(bool& done) {
  TIdleEvent handler = OnIdle;
  if (!handler || FIdling) return;
  // Until its error, if any, is displayed: a handler that fails again in
  // the error box's loop would stack box upon box.
  FIdling = true;
  FLastIdle = Clock::now();
  RunHandler(this, [&] { handler(this, done); });
  FIdling = false;
}

std::optional<std::chrono::microseconds> TApplication::NestedLoopPass() {
  if (!OnIdle || FIdling) return std::nullopt;
  bool done = true;
  RunIdleHandler(done);
  if (!done) return std::chrono::microseconds::zero();
  if (OnIdle && IdlePollInterval > std::chrono::microseconds::zero()) return IdlePollInterval;
  return std::nullopt;
}

TApplication::Clock::time_point TApplication::IdleDeadline() const {
  const Clock::time_point timer = NextTimerDue();
  if (IdlePollInterval <= std::chrono::microseconds::zero()) return timer;
  return std::min(timer, Clock::now() + IdlePollInterval);
}

void TApplication::SettingsChanged() { RefreshRegionalSettings(); }

void TApplication::HandleException(TObject* Sender) {
  try {
    throw;
  } catch (const std::exception& e) {
    TExceptionEvent handler = OnException;
    if (handler) {
      handler(Sender, e);
    } else {
      ShowException(e);
    }
  } catch (...) {
    const Exception unknown("Unknown exception");
    TExceptionEvent handler = OnException;
    if (handler) {
      handler(Sender, unknown);
    } else {
      ShowException(unknown);
    }
  }
}

void TApplication::ShowException(const std::exception& E) {
  // On a screen the box tells the system's cause too; without one the box
  // is a line on standard error, and the caller prints the cause after it.
  ShowErrorDisplay(ExceptionMessage(E), FTitle, FBackend->HasDisplay() ? ExceptionCause(E) : std::string());
}

void TApplication::RunHandler(TObject* sender, const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    HandleException(sender);
  }
}

TTimerId TApplication::SetTimer(std::chrono::milliseconds interval, std::function<void()> onTimer) {
  interval = std::max(interval, std::chrono::milliseconds(1));
  const TTimerId id = FNextTimerId++;
  FTimers.push_back({id, interval, Clock::now() + interval, std::move(onTimer)});
  return id;
}

void TApplication::KillTimer(TTimerId id) {
  std::erase_if(FTimers, [id](const TTimer& timer) { return timer.id == id; });
}
