// The Qt backend's loop verbs and message boxes on the offscreen platform.
#include "platform/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/framework/application.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"
#include "platform/framework/thread.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exercises the Qt backend through the framework's own calls: waiting for and waking the loop,
// showing message boxes from the main thread or a worker, and polling while a modal dialog runs a
// loop of its own. Each test gets a new application with a TQtBackend installed. A modal call
// blocks its caller, so helpers are set up beforehand and act from timers or the idle handler
// inside the dialog's loop: TBoxPresser records a box and clicks it, TPollingIdle counts polls and
// then closes the dialog.
class QtBackend : public testing::Test {
 protected:
  // FApplication is constructed before this body runs, so Application can be used here. The
  // backend is installed first because Initialize is meant to run with it in place.
  QtBackend() {
    Application->SetBackend(std::make_unique<TQtBackend>());
    Application->Initialize();
  }
  TBackend& Backend() { return Application->Backend(); }

  TApplication FApplication;
};

// ---- The loop's verbs ----

TEST_F(QtBackend, a_message_posted_from_another_thread_ends_the_wait_for_events) {
  // Events left from start-up are handled first; otherwise one of them could end the wait and the
  // test would pass without the posted message.
  Backend().ProcessPendingEvents();
  std::thread poster([] {
    // The pause makes it likely that the main thread is already waiting when the message arrives,
    // which is the case under test.
    std::this_thread::sleep_for(20ms);
    PostMessage(Application->Handle(), WM_USER, 0, 0);
  });
  const auto deadline = Clock::now() + 30s;
  Backend().WaitForEvents(deadline);
  EXPECT_LT(Clock::now(), deadline);
  poster.join();
  // The wait only reports that something came: the message must still be queued for the loop to
  // dispatch.
  EXPECT_EQ(MessageQueue().Size(), 1u);
}

TEST_F(QtBackend, a_wake_from_another_thread_before_the_wait_is_not_lost) {
  Backend().ProcessPendingEvents();
  // The thread is joined before the wait begins, so the wake has to be remembered. If it were
  // lost, the wait would last until its deadline in 30 s.
  std::thread([this] { Backend().Wake(); }).join();
  const auto deadline = Clock::now() + 30s;
  Backend().WaitForEvents(deadline);
  EXPECT_LT(Clock::now(), deadline);
}

TEST_F(QtBackend, the_wait_ends_at_its_deadline_without_any_event) {
  Backend().ProcessPendingEvents();
  const auto start = Clock::now();
  Backend().WaitForEvents(start + 30ms);
  // Only the lower bound is checked, so a slow machine that wakes late does not fail the test.
  EXPECT_GE(Clock::now() - start, 30ms);
}

TEST_F(QtBackend, objects_deleted_later_go_on_the_next_pass_of_our_loop) {
  QPointer<QObject> object = new QObject;
  // Qt leaves such deletions to an event loop, and a plain processEvents call does not carry them
  // out. A program that runs its own loop has to see to them, or the objects would pile up.
  object->deleteLater();
  Backend().ProcessPendingEvents();
  EXPECT_TRUE(object.isNull());
}

// ---- Message boxes ----

/// What a shown box looked like.
struct TSeenBox {
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Text, Title;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Default = QMessageBox::NoButton;
  bool OnMainThread = false;
};

/// Watches for the next modal box from inside its own loop, notes how it
/// looks and presses `press` (or its default button).
class TBoxPresser {
 public:
  // NoButton for `press` means the box's default button. Create the presser before the box: the
  // call that shows the box does not return until it is dismissed, and only the timer can act
  // meanwhile.
  explicit TBoxPresser(QMessageBox::StandardButton press = QMessageBox::NoButton,
                       std::function<void()> whileShown = nullptr)
      : FPress(press), FWhileShown(std::move(whileShown)) {
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
    FTimer.start();
  }
  const std::optional<TSeenBox>& Seen() const { return FSeen; }

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Ticks before the box appears find nothing and the timer tries again 5 ms later. Once a box
    // has been seen, later ones are left alone.
    if (box == nullptr || FSeen) return;
    TSeenBox seen;
    seen.Icon = box->icon();
    seen.Text = box->text();
    seen.Title = box->windowTitle();
    seen.Buttons = box->standardButtons();
    seen.Default = box->defaultButton() == nullptr ? QMessageBox::NoButton : box->standardButton(box->defaultButton());
    seen.OnMainThread = IsMainThread();
    FSeen = seen;
    // The hook runs while the box is still up and before the click, so it can observe the state of
    // whoever waits for the answer.
    if (FWhileShown) FWhileShown();
    QAbstractButton* button =
        FPress == QMessageBox::NoButton ? static_cast<QAbstractButton*>(box->defaultButton()) : box->button(FPress);
    button->click();
    FTimer.stop();
  }

  QMessageBox::StandardButton FPress;
  std::function<void()> FWhileShown;
  QTimer FTimer;
  std::optional<TSeenBox> FSeen;
};

class TBoxThread : public TThread {
 public:
  // The thread is created suspended and resumed only here, when the fields are built. Started by
  // the base constructor, Execute could read FText before it exists.
  TBoxThread(std::string text, std::string caption, std::uint32_t type)
      : TThread(true), FText(std::move(text)), FCaption(std::move(caption)), FType(type) {
    Resume();
  }
  // The thread is shut down in this destructor, not left to the base class, because Execute uses
  // members that are destroyed as soon as this body ends.
  ~TBoxThread() override { Shutdown(); }
  // 0 means not answered yet, as the button numbers start at 1. Atomic, because the main thread
  // reads it while the worker may write it.
  std::atomic<int> Answer{0};

 protected:
  void Execute() override { Answer = MessageBoxA(nullptr, FText, FCaption, FType); }

 private:
  std::string FText, FCaption;
  std::uint32_t FType;
};

struct TIconCase {
  std::uint32_t Type;
  QMessageBox::Icon Icon;
};

class WorkerBox : public QtBackend, public testing::WithParamInterface<TIconCase> {};

TEST_P(WorkerBox, appears_on_the_main_thread_while_it_waits_for_the_worker_which_resumes_when_dismissed) {
  // Starts as true, so that the test also fails if the hook never runs.
  std::atomic<bool> answeredWhileShown{true};
  TBoxThread* worker = nullptr;
  TBoxPresser presser(QMessageBox::NoButton, [&] { answeredWhileShown = worker->Answer != 0 || worker->Finished(); });
  TBoxThread thread("Stream write error", "EWriteError", GetParam().Type);
  // Set after the presser was given its hook, but in time: the hook runs from a timer on this
  // thread, which gets its turn only inside WaitFor below.
  worker = &thread;
  thread.WaitFor();

  ASSERT_TRUE(presser.Seen().has_value());
  const TSeenBox& seen = *presser.Seen();
  EXPECT_TRUE(seen.OnMainThread);
  EXPECT_FALSE(answeredWhileShown) << "the worker waits while its box is up";
  EXPECT_EQ(seen.Icon, GetParam().Icon);
  EXPECT_EQ(seen.Text, "Stream write error");
  EXPECT_EQ(seen.Title, "EWriteError");
  EXPECT_EQ(seen.Buttons, QMessageBox::Ok);
  EXPECT_EQ(thread.Answer, IDOK);
}

INSTANTIATE_TEST_SUITE_P(Icons, WorkerBox,
                         testing::Values(TIconCase{MB_OK | MB_ICONSTOP, QMessageBox::Critical},
                                         TIconCase{MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning},
                                         TIconCase{MB_OK | MB_ICONINFORMATION, QMessageBox::Information},
                                         TIconCase{MB_OK, QMessageBox::NoIcon}));

TEST_F(QtBackend, the_default_error_display_is_a_stop_box_titled_with_the_application_title) {
  TBoxPresser presser;
  // The message holds the micro sign as the single byte B5, and the box must show it as the
  // Unicode character. The expected text also ends in a full stop that the message itself lacks.
  Application->ShowException(EFCreateError("Cannot create file \\nowhere\\Log \xB5.csv"));
  ASSERT_TRUE(presser.Seen().has_value());
  EXPECT_EQ(presser.Seen()->Icon, QMessageBox::Critical);
  EXPECT_EQ(presser.Seen()->Text, "Cannot create file \\nowhere\\Log \u00B5.csv.");
  EXPECT_EQ(presser.Seen()->Title, QString::fromStdString(Application->Title()));
}

// The low digit of Type picks the set of buttons, and 0x100 or 0x200 makes the second or third one
// the default. Answer is the Windows number of the pressed button: 1 OK, 2 Cancel, 4 Retry, 5
// Ignore, 6 Yes, 7 No.
struct TButtonsCase {
  std::uint32_t Type;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Default;
  QMessageBox::StandardButton Press;
  int Answer;
};

class BoxButtons : public QtBackend, public testing::WithParamInterface<TButtonsCase> {};

TEST_P(BoxButtons, are_those_of_the_style_and_answer_as_windows_numbers_them) {
  TBoxPresser presser(GetParam().Press);
  const int answer = MessageBoxA(nullptr, "Go on?", "Question", GetParam().Type);
  ASSERT_TRUE(presser.Seen().has_value());
  EXPECT_EQ(presser.Seen()->Buttons, GetParam().Buttons);
  EXPECT_EQ(presser.Seen()->Default, GetParam().Default);
  EXPECT_EQ(answer, GetParam().Answer);
}

// Two cases press a button other than the default, such as Ignore where Abort is the default, so
// an answer taken from the default instead of the click would fail.
INSTANTIATE_TEST_SUITE_P(
    Styles, BoxButtons,
    testing::Values(
        TButtonsCase{0x00, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, 1},
        TButtonsCase{0x01 | 0x100, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel, 2},
        TButtonsCase{0x02, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort,
                     QMessageBox::Ignore, 5},
        TButtonsCase{0x03 | 0x200, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                     QMessageBox::No, 7},
        TButtonsCase{0x04 | 0x20, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes, 6},
        TButtonsCase{0x05, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Retry, 4}));

// ---- Loops that are not the application's own ----

/// An idle handler that polls, as the acquisition's does: Done left true and
/// a poll interval. Once it has run `closeAfter` times while `counting`, it
/// closes the modal dialog that is up. A dialog still up after 30 s is
/// closed anyway, so that a loop that never polls fails the test instead of
/// hanging it.
class TPollingIdle {
 public:
  // `counting` is held by reference, so the test can switch counting on and off while the handler
  // is installed; the variable must outlive this object.
  TPollingIdle(const bool& counting, int closeAfter) : FCounting(counting), FCloseAfter(closeAfter) {
    Application->IdlePollInterval = 2ms;
    Application->OnIdle = [this](TObject*, bool&) {
      // Calls grows only while counting is on, and the equality closes the dialog at one exact
      // count. A poll after the closing would raise Calls further and fail the tests' check for
      // 20.
      if (FCounting && ++Calls == FCloseAfter) CloseDialog();
    };
    QObject::connect(&FFallback, &QTimer::timeout, [] { CloseDialog(); });
    FFallback.start(30000);
  }
  ~TPollingIdle() {
    // The handler captures this object, so it must be removed before the object goes; a later idle
    // pass would otherwise call into a dead one.
    Application->OnIdle = nullptr;
    Application->IdlePollInterval = {};
  }
  int Calls = 0;

 private:
  static void CloseDialog() {
    // QMessageBox and QFileDialog both derive from QDialog, so one cast serves both tests. With no
    // dialog up, nothing happens.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Accepted);
  }
  const bool& FCounting;
  int FCloseAfter;
  QTimer FFallback;
};

TEST_F(QtBackend, a_modal_box_polls_while_it_is_up) {
  bool up = true;
  TPollingIdle idle(up, 20);
  MessageBoxA(nullptr, "Up for a while", "Box", MB_OK);
  up = false;
  EXPECT_EQ(idle.Calls, 20);
}

TEST_F(QtBackend, a_file_dialog_that_an_event_handler_opens_polls_while_it_is_up) {
  bool up = false, closed = false;
  TPollingIdle idle(up, 20);
  // As a button of the chart's opens its Open… dialog: from an event that
  // our loop dispatches.
  QTimer::singleShot(0, [&] {
    QFileDialog dialog(nullptr, "Open a log");
    // Qt's own dialog is a widget that activeModalWidget can find, which CloseDialog depends on; a
    // native one need not be.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Counting starts only now, so polls of the application's own loop before the dialog do not
    // add to the 20.
    up = true;
    dialog.exec();
    up = false;
    closed = true;
  });
  while (!closed) Application->HandleMessage();
  EXPECT_EQ(idle.Calls, 20);
}

TEST_F(QtBackend, a_loop_that_the_idle_handler_opens_does_not_run_it_again) {
  int calls = 0;
  TBoxPresser presser;
  // The poll interval is shorter than the presser's 5 ms tick, so a handler that could be entered
  // again would have its chance while the box is still up, and `calls` would reach 2.
  Application->IdlePollInterval = 1ms;
  Application->OnIdle = [&](TObject*, bool&) {
    if (++calls == 1) MessageBoxA(nullptr, "From the poll", "Box", MB_OK);
    Application->OnIdle = nullptr;
  };
  Application->HandleMessage();
  ASSERT_TRUE(presser.Seen().has_value());
  EXPECT_EQ(calls, 1);
  Application->IdlePollInterval = {};
}

}  // namespace
