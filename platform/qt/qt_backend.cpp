#include "platform/qt/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/forms.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"
#include "platform/framework/messages.h"
#include "platform/qt/qt_device_dialog.h"
#include "platform/qt/qt_document_window.h"
#include "platform/qt/qt_form_window.h"
#include "platform/qt/qt_style.h"

// Documented with QKeySequence: whether "&" in captions grabs Alt shortcuts.
// The accelerators are the model's, so Qt's are turned off.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool b);

namespace {

// QApplication keeps references to these for its lifetime.
int qtArgc = 1;
char qtProgramName[] = "tarnwick";
char* qtArgv[] = {qtProgramName, nullptr};

/// The event dispatcher that posted messages and Wake() reach from any thread.
struct TWakeTarget {
  std::mutex mutex;  // guards dispatcher against its going away mid-call
  QAbstractEventDispatcher* dispatcher = nullptr;
};

TWakeTarget& WakeTarget() {
  static TWakeTarget target;
  return target;
}

void WakeDispatcher(void*) {
  TWakeTarget& target = WakeTarget();
  std::lock_guard lock(target.mutex);
  // wakeUp() is remembered: a wait that begins after it returns at once.
  if (target.dispatcher != nullptr) target.dispatcher->wakeUp();
}

void SetWakeTarget(QAbstractEventDispatcher* dispatcher) {
  TWakeTarget& target = WakeTarget();
  std::lock_guard lock(target.mutex);
  target.dispatcher = dispatcher;
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// MessageBoxA's styles and answers, as Windows numbers them.
constexpr std::uint32_t kButtonsMask = 0x0F;
constexpr std::uint32_t kIconMask = 0xF0;
constexpr std::uint32_t kDefaultButtonMask = 0xF00;
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

struct TBoxButton {
  QMessageBox::StandardButton button;
  int id;
};

/// The buttons of a style, in the order Windows numbers them for MB_DEFBUTTONn.
std::vector<TBoxButton> ButtonsOf(std::uint32_t type) {
  switch (type & kButtonsMask) {
    case 1: return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case 2: return {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
    case 3: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case 4: return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case 5: return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default: return {{QMessageBox::Ok, kIdOk}};
  }
}

QMessageBox::Icon IconOf(std::uint32_t type) {
  switch (type & kIconMask) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

/// Plain text, the style's buttons and its default button.
void SetUpBox(QMessageBox& box, std::uint32_t type) {
  box.setTextFormat(Qt::PlainText);
  const std::vector<TBoxButton> buttons = ButtonsOf(type);
  QMessageBox::StandardButtons standard;
  for (const TBoxButton& b : buttons) standard |= b.button;
  box.setStandardButtons(standard);
  const auto defaultIndex = static_cast<std::size_t>((type & kDefaultButtonMask) >> 8);
  box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
}

/// The answer of a dismissed box, as MessageBoxA numbers it.
int AnswerOf(const QMessageBox& box, std::uint32_t type) {
  const std::vector<TBoxButton> buttons = ButtonsOf(type);
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const TBoxButton& b : buttons) {
    if (b.button == pressed) return b.id;
  }
  // Closed without a button: the answer of Escape.
  return buttons.size() == 1 ? buttons.front().id : kIdCancel;
}

}  // namespace

bool QtDisplayAvailable() {
  return EnvironmentSet("QT_QPA_PLATFORM") || EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

/// Milliseconds from now until `at`, rounded up: a timer that fires early
/// would only have to wait again.
int MillisecondsUntil(TBackend::Clock::time_point at) {
  const auto now = TBackend::Clock::now();
  if (at <= now) return 0;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
  return static_cast<int>(std::min<decltype(wait)>(wait, INT_MAX));
}

/// How long a loop that an event handler opens waits for its first pass of
/// the application's idle work.
constexpr std::chrono::milliseconds kFirstNestedPass{1};

struct TQtBackend::TState {
  std::unique_ptr<QApplication> ownApplication;
  QAbstractEventDispatcher* dispatcher = nullptr;
  /// Ends a WaitForEvents() at its deadline.
  std::unique_ptr<QTimer> deadline;
  /// The application's idle work for loops other than its own: a modal box's,
  /// a file dialog's. Our loop cannot see such a loop begin, so every
  /// dispatch of ours (and every loop we open) arms nestedTimer for a time by
  /// which the dispatch would have returned; if it fires, a loop is running
  /// inside, and the pass runs and arms it again as the pass asks.
  TNestedLoopPass nestedPass;
  std::unique_ptr<QTimer> nestedTimer;
  /// Dispatches and loops of ours under way.
  int served = 0;
  std::vector<QPointer<TQtFormWindow>> windows;
  /// Boxes of ShowModelessBox() that may still be up.
  std::vector<QPointer<QMessageBox>> boxes;
  TQtChartFactory chartFactory;

  /// A dispatch or loop of ours begins: a loop inside it gets its first pass
  /// at `firstPass` (none: no pass is needed).
  void EnterServed(std::optional<Clock::time_point> firstPass) {
    ++served;
    if (!firstPass || !nestedPass) return;
    const int ms = MillisecondsUntil(*firstPass);
    if (!nestedTimer->isActive() || nestedTimer->remainingTime() > ms) nestedTimer->start(ms);
  }
  void LeaveServed() {
    if (--served == 0) nestedTimer->stop();
  }
  void RunNestedPass() {
    if (served == 0) return;
    const std::optional<std::chrono::microseconds> again = nestedPass();
    if (!again || served == 0) return;
    nestedTimer->start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*again).count()));
  }
  TQtDocumentWindows documents;
};

namespace {

/// Enters a served dispatch or loop for as long as it lives.
class TServed {
 public:
  TServed(TQtBackend::TState& state, std::optional<TBackend::Clock::time_point> firstPass) : FState(state) {
    FState.EnterServed(firstPass);
  }
  ~TServed() { FState.LeaveServed(); }
  TServed(const TServed&) = delete;
  TServed& operator=(const TServed&) = delete;

 private:
  TQtBackend::TState& FState;
};

/// For a loop of ours (a modal box): its first pass comes soon.
std::optional<TBackend::Clock::time_point> SoonAfterNow() { return TBackend::Clock::now() + kFirstNestedPass; }

}  // namespace

TQtBackend::TQtBackend(TQtChartFactory chartFactory) : FState(std::make_unique<TState>()) {
  FState->chartFactory = std::move(chartFactory);
}

std::unique_ptr<TChart> TQtBackend::CreateChart(TForm& form) {
  return FState->chartFactory ? FState->chartFactory(form) : nullptr;
}

TQtBackend::~TQtBackend() {
  if (FState->dispatcher != nullptr) Shutdown();
}

void TQtBackend::Init() {
  qt_set_sequence_auto_mnemonic(false);
  if (QCoreApplication::instance() == nullptr) {
    FState->ownApplication = std::make_unique<QApplication>(qtArgc, qtArgv);
  }
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(new TQtStyle);
  LoadModelFonts();
  FState->dispatcher = QAbstractEventDispatcher::instance();
  FState->deadline = std::make_unique<QTimer>();
  FState->deadline->setSingleShot(true);
  FState->deadline->setTimerType(Qt::PreciseTimer);
  FState->nestedTimer = std::make_unique<QTimer>();
  FState->nestedTimer->setSingleShot(true);
  FState->nestedTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FState->nestedTimer.get(), &QTimer::timeout, [state = FState.get()] { state->RunNestedPass(); });
  SetWakeTarget(FState->dispatcher);
  MessageQueue().SetWaker(&WakeDispatcher, nullptr);
}

void TQtBackend::ShowForm(TForm& form) {
  TQtFormWindow* window = QtWindowOf(form);
  if (window == nullptr) {
    window = new TQtFormWindow(form);
    std::erase_if(FState->windows, [](const QPointer<TQtFormWindow>& w) { return w.isNull(); });
    FState->windows.emplace_back(window);
  }
  window->ShowForm();
}

bool TQtBackend::ProcessPendingEvents() {
  // Qt runs deferred deletes only from its own loops above level 0; this
  // loop is ours, so it sends them on every pass.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const TServed served(*FState, SoonAfterNow());
  return FState->dispatcher->processEvents(QEventLoop::AllEvents);
}

void TQtBackend::WaitForEvents(Clock::time_point deadline) {
  std::optional<Clock::time_point> nestedPass;  // none without a deadline: nothing polls
  if (deadline != Clock::time_point::max()) {
    if (deadline <= Clock::now()) return;
    FState->deadline->start(MillisecondsUntil(deadline));
    // A wait outlasts its deadline only when a loop runs inside it.
    nestedPass = deadline + kFirstNestedPass;
  }
  const TServed served(*FState, nestedPass);
  FState->dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  FState->deadline->stop();
}

void TQtBackend::ServeNestedLoops(TNestedLoopPass pass) { FState->nestedPass = std::move(pass); }

void TQtBackend::Wake() { WakeDispatcher(nullptr); }

int TQtBackend::ShowModalBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  if (!IsMainThread()) {
    int answer = kIdOk;
    SendToMainThread([&] { answer = ShowModalBox(text, caption, type); });
    return answer;
  }
  // Over the active window of ours, else over the first one showing.
  QWidget* owner = nullptr;
  for (const QPointer<TQtFormWindow>& window : FState->windows) {
    if (window.isNull() || !window->isVisible()) continue;
    if (owner == nullptr || window->isActiveWindow()) owner = window.data();
  }
  QMessageBox box(IconOf(type), FromModelText(caption), FromModelText(text), QMessageBox::NoButton, owner);
  SetUpBox(box, type);
  const TServed served(*FState, SoonAfterNow());
  box.exec();
  return AnswerOf(box, type);
}

void TQtBackend::ShowModelessBox(const std::string& text, const std::string& caption, std::uint32_t type,
                                 std::function<void(int)> answered) {
  auto* box = new QMessageBox(IconOf(type), FromModelText(caption), FromModelText(text), QMessageBox::NoButton);
  SetUpBox(*box, type);
  box->setWindowModality(Qt::NonModal);
  QObject::connect(box, &QDialog::finished, box, [box, type, answered = std::move(answered)] {
    box->deleteLater();
    answered(AnswerOf(*box, type));
  });
  std::erase_if(FState->boxes, [](const QPointer<QMessageBox>& b) { return b.isNull() || !b->isVisible(); });
  FState->boxes.emplace_back(box);
  box->show();
}

bool TQtBackend::WaitForModelessBoxes() {
  std::erase_if(FState->boxes, [](const QPointer<QMessageBox>& b) { return b.isNull() || !b->isVisible(); });
  if (FState->boxes.empty()) return false;
  // The boxes become modal for the wait, so that only they take input.
  QEventLoop loop;
  for (const QPointer<QMessageBox>& box : FState->boxes) {
    box->hide();
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box.data(), &QDialog::finished, &loop, [this, &loop] {
      const bool allAnswered =
          std::all_of(FState->boxes.begin(), FState->boxes.end(),
                      [](const QPointer<QMessageBox>& b) { return b.isNull() || !b->isVisible(); });
      if (allAnswered) loop.quit();
    });
    box->show();
  }
  const TServed served(*FState, SoonAfterNow());
  loop.exec();
  return true;
}

std::optional<TDeviceSettingsFields> TQtBackend::EditDeviceSettings(TForm& owner,
                                                                    const TDeviceSettingsRequest& request) {
  return RunQtDeviceSettingsDialog(
      QtWindowOf(owner), request, [] { Application->HandleMessage(); }, [] { return Application->Terminated(); });
}

void TQtBackend::ShowDocument(const std::string& title, const std::string& markdown) {
  ShowQtDocumentWindow(FState->documents, title, markdown);
}

std::string TQtBackend::DrawingLibraries() const { return std::string("Qt ") + qVersion(); }

void TQtBackend::Shutdown() {
  if (FState->dispatcher == nullptr) return;
  // A thread may still wait for the answer of a box that is up.
  for (const QPointer<QMessageBox>& box : FState->boxes) {
    if (!box.isNull() && box->isVisible()) box->reject();
  }
  FState->boxes.clear();
  MessageQueue().SetWaker(nullptr, nullptr);
  SetWakeTarget(nullptr);
  for (const QPointer<TQtFormWindow>& window : FState->windows) delete window.data();
  for (const auto& [title, window] : FState->documents) delete window.data();
  FState->documents.clear();
  FState->windows.clear();
  FState->deadline.reset();
  FState->nestedTimer.reset();
  FState->nestedPass = nullptr;
  FState->dispatcher = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FState->ownApplication.reset();
}
