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

TApplication::TApplication() : TComponent(nullptr), backend_(std::make_unique<TNullBackend>()), title_(ProgramTitle()) {
  if (Application != nullptr) {
    throw std::logic_error("Only one application object may exist at a time: destroy the first before creating another");
  }
  // Messages left by an earlier application object are for windows long gone.
  MessageQueue().Clear();
  Application = this;
}

TApplication::~TApplication() {
  // The forms go first, while they can still tell this object that they go.
  DestroyComponents();
  if (initialized_) {
    if (backend_->HasDisplay()) SetMessageBoxDisplay({});
    backend_->Shutdown();
  }
  MessageQueue().Clear();
  Application = nullptr;
}

void TApplication::SetBackend(std::unique_ptr<TBackend> backend) {
  if (initialized_) throw std::logic_error("Application->SetBackend must come before Application->Initialize");
  if (backend == nullptr) backend = std::make_unique<TNullBackend>();
  backend_ = std::move(backend);
}

void TApplication::Initialize() {
  if (initialized_) return;
  backend_->Init();
  if (backend_->HasDisplay()) {
    TBackend* backend = backend_.get();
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
  initialized_ = true;
}

void TApplication::FormCreated(TForm& form) {
  if (mainForm_ == nullptr) {
    mainForm_ = &form;
    SetMainWindowHandle(form.Handle());
  }
  RunHandler(&form, [&form] { form.DoCreate(); });
}

void TApplication::FormDestroying(TForm& form) {
  if (&form != mainForm_) return;
  mainForm_ = nullptr;
  SetMainWindowHandle(nullptr);
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  RunHandler(mainForm_, [this] { mainForm_->Show(); });
  while (!Terminated()) HandleMessage();
}

void TApplication::HandleMessage() {
  if (!HandleWaiting(Clock::now())) Idle();
}

void TApplication::ProcessMessages() {
  // Timers that fall due meanwhile wait for the loop, so that a short timer
  // cannot keep this from returning.
  const Clock::time_point start = Clock::now();
  while (HandleWaiting(start)) {
  }
}

void TApplication::Terminate() {
  terminated_.store(true);
  backend_->Wake();
}

bool TApplication::Terminated() const { return terminated_.load(); }

bool TApplication::HandleWaiting(Clock::time_point timersDueBy) {
  bool handled = false;
  RunHandler(this, [&] { handled = backend_->ProcessPendingEvents(); });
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
  auto due = std::min_element(timers_.begin(), timers_.end(),
                              [](const TTimer& a, const TTimer& b) { return a.due < b.due; });
  if (due == timers_.end() || due->due > dueBy) return false;
  due->due = Clock::now() + due->interval;
  // A copy: the handler may kill its own timer.
  std::function<void()> onTimer = due->onTimer;
  RunHandler(this, onTimer);
  return true;
}

TApplication::Clock::time_point TApplication::NextTimerDue() const {
  Clock::time_point next = Clock::time_point::max();
  for (const TTimer& timer : timers_) next = std::min(next, timer.due);
  return next;
}

void TApplication::Idle() {
  bool done = true;
  TIdleEvent handler = OnIdle;
  if (handler) RunHandler(this, [&] { handler(this, done); });
  // Left true, Done lets the main thread sleep until there is work again.
  if (done && !Terminated()) backend_->WaitForEvents(IdleDeadline());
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

void TApplication::ShowException(const std::exception& E) { ShowErrorDisplay(ExceptionMessage(E), title_); }

void TApplication::RunHandler(TObject* sender, const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    HandleException(sender);
  }
}

TTimerId TApplication::SetTimer(std::chrono::milliseconds interval, std::function<void()> onTimer) {
  interval = std::max(interval, std::chrono::milliseconds(1));
  const TTimerId id = nextTimerId_++;
  timers_.push_back({id, interval, Clock::now() + interval, std::move(onTimer)});
  return id;
}

void TApplication::KillTimer(TTimerId id) {
  std::erase_if(timers_, [id](const TTimer& timer) { return timer.id == id; });
}
