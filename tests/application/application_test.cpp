/*
 * Drives a real TApplication on the test's own thread and checks the order in which its loop
 * handles messages, calls the idle handler, sleeps and ends, and where errors from handlers go.
 * The ApplicationTest fixture sends message boxes to FBoxes and the tags of WM_TEST messages to
 * FHandled; a test posts messages, lets the loop run by HandleMessage, ProcessMessages or Run, and
 * compares these lists. Where a loop could sleep for good, a TWatchdog wakes it. Only one
 * application object may exist at a time, so the fixture frees its own in TearDown. NestedLoop
 * runs passes from inside a message box, and two tables check the error text and the title.
 */
#include "platform/framework/application.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/framework/error_display.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/main_thread.h"
#include "platform/framework/messagebox.h"

namespace {

using namespace std::chrono_literals;

// WM_USER begins the range left to programs, so this number does not collide with system messages
// such as WM_CLOSE.
constexpr UINT WM_TEST = WM_USER + 1;

// Processor time of the calling thread alone. A loop that spins instead of sleeping shows up here,
// while the watchdog and helper threads do not count.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Wakes a loop that sleeps when it should not, long after any correct test
/// has finished, so that the test fails instead of hanging.
class TWatchdog {
 public:
  TWatchdog()
      : FThread([this] {
          std::unique_lock lock(FMutex);
          // The wait gives false only if 20 seconds pass without a stop. Since FStopped is tested
          // under the lock, a destructor that runs before the thread gets here is not missed.
          if (!FChanged.wait_for(lock, 20s, [this] { return FStopped; })) {
            // Set before the wake, so that a loop with Fired() in its condition sees it as soon as
            // its pass returns.
            FFired = true;
            MessageQueue().Wake();
          }
        }) {}
  ~TWatchdog() {
    {
      // The lock is given up before the join: the thread needs the mutex to leave its wait, and
      // holding it here would deadlock.
      std::lock_guard lock(FMutex);
      FStopped = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  bool Fired() const { return FFired; }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FStopped = false;
  std::atomic<bool> FFired{false};
  // Declared last, because the thread starts in the constructor and uses the mutex, the condition
  // and both flags at once.
  std::thread FThread;
};

struct TBox {
  std::string Text, Caption;
  std::uint32_t Type;
};

class ApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    // Installed before the application exists, so that an error while the form is created lands in
    // FBoxes and does not open a box that waits for an answer.
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, std::uint32_t type) {
      FBoxes.push_back({text, caption, type});
      return IDOK;
    });
    FApplication = std::make_unique<TApplication>();
    Application->Initialize();
    Application->CreateForm(FForm);
    FForm->SetMessageHandler(WM_TEST, [this](TMessage& message) {
      FHandled.push_back(static_cast<int>(message.WParam));
      // Thrown after the tag is recorded, so a message whose handler fails still counts as
      // handled.
      if (FThrowFromHandler) throw EFCreateError("Cannot create file x");
    });
  }

  void TearDown() override {
    // The application goes first, while the hook is still there to catch a box shown during its
    // destruction.
    FApplication.reset();
    SetMessageBoxHook(nullptr);
  }

  void Post(int tag) { ASSERT_TRUE(PostMessage(FForm->Handle(), WM_TEST, static_cast<WPARAM>(tag), 0)); }

  std::unique_ptr<TApplication> FApplication;
  TForm* FForm = nullptr;
  std::vector<int> FHandled;
  std::vector<TBox> FBoxes;
  bool FThrowFromHandler = false;
};

TEST_F(ApplicationTest, create_form_makes_the_first_form_the_main_window) {
  EXPECT_EQ(Application->MainForm(), FForm);
  EXPECT_EQ(MainWindowHandle(), FForm->Handle());
  TForm* second = nullptr;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), FForm);
  delete FForm;
  // The second form still exists but does not move up: without its main form the application has
  // none.
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(MainWindowHandle(), nullptr);
}

// Notes what is true at the moment OnCreate runs. The constructor only installs the handler, so a
// call counted here comes from CreateForm or from DoCreate. ControlsAtCreate and VisibleAtCreate
// start with values the test does not expect, so a handler that never ran cannot pass.
class TProbeForm : public TForm {
 public:
  explicit TProbeForm(TComponent* owner) : TForm(owner) {
    Button = new TWinControl(this);
    Button->SetParent(this);
    OnCreate = [this](TObject* sender) {
      ++CreateCalls;
      ControlsAtCreate = ControlCount();
      VisibleAtCreate = Visible();
      if (ThrowAtCreate) throw Exception("Creation failed");
    };
  }
  TWinControl* Button;
  int CreateCalls = 0;
  int ControlsAtCreate = -1;
  bool VisibleAtCreate = true;
  // Static, because it has to be set before the form exists: CreateForm constructs the form and
  // runs OnCreate in one call.
  static inline bool ThrowAtCreate = false;
};

TEST_F(ApplicationTest, form_create_runs_once_with_every_control_before_the_form_is_shown) {
  TProbeForm* probe = nullptr;
  Application->CreateForm(probe);
  EXPECT_EQ(probe->CreateCalls, 1);
  EXPECT_EQ(probe->ControlsAtCreate, 1);
  EXPECT_FALSE(probe->VisibleAtCreate);
  // A second call must do nothing, since CreateForm has already run the handler.
  probe->DoCreate();
  EXPECT_EQ(probe->CreateCalls, 1);
}

TEST_F(ApplicationTest, an_error_in_form_create_is_shown_and_the_form_still_exists) {
  TProbeForm::ThrowAtCreate = true;
  TProbeForm* probe = nullptr;
  Application->CreateForm(probe);
  // Put back at once, or forms made by later tests would throw as well.
  TProbeForm::ThrowAtCreate = false;
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_EQ(FBoxes[0].Text, "Creation failed.");
}

TEST_F(ApplicationTest, waiting_messages_are_handled_one_per_pass_and_idle_runs_only_when_none_waits) {
  // Holds how many messages had been handled at each idle call. The expected single 3 means that
  // idle first ran on the fourth pass, with the queue empty.
  std::vector<std::size_t> handledAtIdle;
  Application->OnIdle = [&](TObject*, bool& done) {
    handledAtIdle.push_back(FHandled.size());
    // Keeps that fourth pass from going to sleep, as nothing more will be posted.
    done = false;
  };
  Post(1);
  Post(2);
  Post(3);
  for (std::size_t pass = 1; pass <= 3; ++pass) {
    Application->HandleMessage();
    EXPECT_EQ(FHandled.size(), pass);
    EXPECT_TRUE(handledAtIdle.empty());
  }
  Application->HandleMessage();
  EXPECT_EQ(FHandled, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(handledAtIdle, (std::vector<std::size_t>{3}));
}

TEST_F(ApplicationTest, a_message_posted_by_a_handler_waits_for_the_next_pass) {
  // Takes the place of the handler set in SetUp; otherwise tag 1 would be recorded twice.
  FForm->SetMessageHandler(WM_TEST, [this](TMessage& message) {
    FHandled.push_back(static_cast<int>(message.WParam));
    if (message.WParam == 1) PostMessage(FForm->Handle(), WM_TEST, 2, 0);
  });
  Post(1);
  Application->HandleMessage();
  EXPECT_EQ(FHandled, (std::vector<int>{1}));
  Application->HandleMessage();
  EXPECT_EQ(FHandled, (std::vector<int>{1, 2}));
}

TEST_F(ApplicationTest, done_left_false_polls_again_at_once) {
  TWatchdog watchdog;
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool& done) {
    ++idleCalls;
    done = false;
  };
  for (int pass = 0; pass < 1000; ++pass) Application->HandleMessage();
  EXPECT_EQ(idleCalls, 1000);
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, done_left_true_sleeps_without_processor_time_until_a_message_arrives) {
  TWatchdog watchdog;
  int idleCalls = 0;
  // The handler leaves done as it gets it, which is true, and so allows the pass to sleep.
  Application->OnIdle = [&](TObject*, bool&) { ++idleCalls; };
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(200ms);
    posted = true;
    PostMessage(FForm->Handle(), WM_TEST, 7, 0);
  });
  const double cpuBefore = ThreadCpuSeconds();
  Application->HandleMessage();
  const double cpuUsed = ThreadCpuSeconds() - cpuBefore;
  poster.join();
  EXPECT_TRUE(posted) << "the idle pass returned before the message came";
  EXPECT_EQ(idleCalls, 1);
  // The pass that slept returns without handling the message that woke it. The next pass handles
  // it, and with a message waiting it makes no further idle call.
  EXPECT_TRUE(FHandled.empty());
  // A loop spinning through the 200 ms would use about 0.2 s, four times this limit.
  EXPECT_LT(cpuUsed, 0.05) << "seconds of processor time while idle for 200 ms";
  Application->HandleMessage();
  EXPECT_EQ(FHandled, (std::vector<int>{7}));
  EXPECT_EQ(idleCalls, 1);
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, done_left_true_sleeps_without_processor_time_until_a_timer_falls_due) {
  TWatchdog watchdog;
  int ticks = 0;
  const TTimerId timer = Application->SetTimer(200ms, [&] { ++ticks; });
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++idleCalls; };
  const double cpuBefore = ThreadCpuSeconds();
  while (ticks == 0 && !watchdog.Fired()) Application->HandleMessage();
  const double cpuUsed = ThreadCpuSeconds() - cpuBefore;
  Application->KillTimer(timer);
  EXPECT_EQ(ticks, 1);
  // Only a lower bound, as the number of passes before the timer falls due is left open.
  EXPECT_GE(idleCalls, 1);
  EXPECT_LT(cpuUsed, 0.05) << "seconds of processor time while waiting 200 ms for a timer";
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, done_left_true_sleeps_at_most_the_idle_poll_interval) {
  TWatchdog watchdog;
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++idleCalls; };
  Application->IdlePollInterval = 5ms;
  const double cpuBefore = ThreadCpuSeconds();
  const auto start = TApplication::Clock::now();
  for (int pass = 0; pass < 20; ++pass) Application->HandleMessage();
  const auto elapsed = TApplication::Clock::now() - start;
  const double cpuUsed = ThreadCpuSeconds() - cpuBefore;
  EXPECT_EQ(idleCalls, 20);
  // Twenty sleeps of 5 ms make at least 100 ms. There is no upper bound, because a busy machine
  // may sleep longer.
  EXPECT_GE(elapsed, 20 * 5ms) << "a pass polled again before the interval";
  EXPECT_LT(cpuUsed, 0.05) << "seconds of processor time over 20 sleeping passes";
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, a_call_sent_from_another_thread_wakes_the_sleeping_loop) {
  TWatchdog watchdog;
  std::thread::id ranOn;
  // A plain bool will do: the call that sets it runs on the loop's thread, the same one that reads
  // it.
  bool ran = false;
  std::thread sender([&] {
    // Gives the loop time to fall asleep first, so that the call has to wake it.
    std::this_thread::sleep_for(50ms);
    SendToMainThread([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  while (!ran && !watchdog.Fired()) Application->HandleMessage();
  sender.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, run_ends_when_the_main_form_closes) {
  TWatchdog watchdog;
  // Both messages are queued before Run starts. The tag comes first and is still handled, then the
  // close ends the loop.
  Post(1);
  PostMessage(FForm->Handle(), WM_CLOSE, 0, 0);
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(FForm->Visible());
  EXPECT_EQ(FHandled, (std::vector<int>{1}));
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, a_close_answered_with_ca_none_keeps_the_loop_running) {
  FForm->OnClose = [](TObject*, TCloseAction& action) { action = caNone; };
  FForm->Close();
  EXPECT_FALSE(Application->Terminated());
}

TEST_F(ApplicationTest, terminate_from_another_thread_ends_run) {
  TWatchdog watchdog;
  std::thread stopper([] {
    std::this_thread::sleep_for(50ms);
    // Nothing is queued and no idle handler is set, so Run is asleep by now: Terminate has to wake
    // it besides marking the end.
    Application->Terminate();
  });
  Application->Run();
  stopper.join();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ApplicationTest, a_message_for_a_destroyed_window_is_dropped) {
  TForm* other = nullptr;
  Application->CreateForm(other);
  bool reached = false;
  other->SetMessageHandler(WM_TEST, [&](TMessage&) { reached = true; });
  PostMessage(other->Handle(), WM_TEST, 0, 0);
  // Deleted while its message is still queued. The empty queue checked at the end shows that the
  // message was removed, not left waiting.
  delete other;
  Application->ProcessMessages();
  EXPECT_FALSE(reached);
  EXPECT_EQ(MessageQueue().Size(), 0u);
}

TEST_F(ApplicationTest, process_messages_handles_everything_waiting_without_idling) {
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++idleCalls; };
  Post(1);
  Post(2);
  Application->ProcessMessages();
  EXPECT_EQ(FHandled, (std::vector<int>{1, 2}));
  EXPECT_EQ(idleCalls, 0);
}

TEST_F(ApplicationTest, an_error_leaving_a_handler_goes_to_the_error_display_and_the_loop_goes_on) {
  FThrowFromHandler = true;
  Post(1);
  Post(2);
  Application->ProcessMessages();
  EXPECT_EQ(FHandled, (std::vector<int>{1, 2}));
  // One box for each of the two messages, so the first error did not stop the second from being
  // handled. The text has gained a full stop that the exception's message lacks.
  ASSERT_EQ(FBoxes.size(), 2u);
  EXPECT_EQ(FBoxes[0].Text, "Cannot create file x.");
  EXPECT_EQ(FBoxes[0].Caption, Application->Title());
  EXPECT_EQ(FBoxes[0].Type, MB_OK | MB_ICONSTOP);
}

TEST_F(ApplicationTest, an_error_in_the_idle_handler_is_shown_and_polling_resumes) {
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool& done) {
    // Set before the throw, so that the failing pass does not sleep either.
    done = false;
    if (++idleCalls == 1) throw std::bad_alloc();
  };
  Application->HandleMessage();
  Application->HandleMessage();
  EXPECT_EQ(idleCalls, 2);
  ASSERT_EQ(FBoxes.size(), 1u);
  EXPECT_EQ(FBoxes[0].Text, "Out of memory.");
}

TEST_F(ApplicationTest, on_exception_replaces_the_error_display) {
  std::string seen;
  Application->OnException = [&](TObject* sender, const std::exception& e) {
    // The handler gets the message as thrown, without the full stop that the error display adds,
    // and the form whose handler failed as the sender.
    seen = e.what();
    EXPECT_EQ(sender, FForm);
  };
  FThrowFromHandler = true;
  Post(1);
  Application->ProcessMessages();
  EXPECT_EQ(seen, "Cannot create file x");
  EXPECT_TRUE(FBoxes.empty());
}

TEST_F(ApplicationTest, only_one_application_object_exists_at_a_time) {
  EXPECT_THROW(TApplication second, std::logic_error);
  // The failed construction must leave the global pointer on the first application.
  EXPECT_EQ(Application, FApplication.get());
}

struct TErrorTextCase {
  const char* Message;
  const char* Shown;
};

void PrintTo(const TErrorTextCase& c, std::ostream* os) { *os << '"' << c.Message << '"'; }

// The trailing underscore keeps the class name apart from the function ErrorDisplayText that the
// test calls.
class ErrorDisplayText_ : public testing::TestWithParam<TErrorTextCase> {};

TEST_P(ErrorDisplayText_, adds_a_full_stop_after_a_last_character_above_the_full_stop) {
  EXPECT_EQ(ErrorDisplayText(GetParam().Message), GetParam().Shown);
}

// The last character is compared by its code with the full stop, 0x2E. "!" (0x21) and "-" (0x2D)
// lie below it and get nothing, while "/" (0x2F) lies just above and gets one. 0xB5 has to be
// compared as unsigned, since as a signed char it would be negative. An empty message has no last
// character and stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorDisplayText_,
                         testing::Values(TErrorTextCase{"Cannot create file Log.csv", "Cannot create file Log.csv."},
                                         TErrorTextCase{"Cannot create file x1", "Cannot create file x1."},
                                         TErrorTextCase{"Done.", "Done."}, TErrorTextCase{"Really!", "Really!"},
                                         TErrorTextCase{"a-", "a-"}, TErrorTextCase{"a/", "a/."},
                                         TErrorTextCase{"Mess \xB5", "Mess \xB5."},  // 0xB5 is above "."
                                         TErrorTextCase{"", ""}));

TEST(ErrorDisplay, shows_any_exception_message_in_a_stop_box_titled_with_the_application_title) {
  std::vector<TBox> boxes;
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, std::uint32_t type) {
    boxes.push_back({text, caption, type});
    return IDOK;
  });
  {
    TApplication application;
    application.SetTitle("Tarnwick");
    application.RunHandler(nullptr, [] { throw std::runtime_error("plain"); });
    // Not derived from std::exception, so there is no message to show and the fixed text "Unknown
    // exception" stands in.
    application.RunHandler(nullptr, [] { throw 42; });
  }
  // The hook holds a reference to the local boxes, so it must be gone before the test returns.
  SetMessageBoxHook(nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "plain.");
  EXPECT_EQ(boxes[0].Caption, "Tarnwick");
  EXPECT_EQ(boxes[0].Type, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(boxes[1].Text, "Unknown exception.");
}

struct TTitleCase {
  const char* Path;
  const char* Title;
};

void PrintTo(const TTitleCase& c, std::ostream* os) { *os << c.Path; }

class ApplicationTitle : public testing::TestWithParam<TTitleCase> {};

TEST_P(ApplicationTitle, is_the_file_name_cut_at_its_first_full_stop_in_lower_case_after_the_first_character) {
  EXPECT_EQ(ApplicationTitleFromPath(GetParam().Path), GetParam().Title);
}

// The folder goes first, so the full stop in "/a.b/" does not matter; then Data.Logger.exe is cut
// to "Data". TARNWICK keeps its first letter and gives "Tarnwick". The two UTF-8 bytes of the
// umlaut become the single byte \xC4, which then counts as the first character and keeps its case.
// A name that begins with a full stop leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Paths, ApplicationTitle,
    testing::Values(TTitleCase{"/usr/bin/tarnwick", "tarnwick"}, TTitleCase{"/opt/TARNWICK.EXE", "Tarnwick"},
                    TTitleCase{"/a.b/Data.Logger.exe", "Data"}, TTitleCase{"tarnwick", "tarnwick"},
                    TTitleCase{"/x/\xC3\x84NDERUNG.bin", "\xC4nderung"},  // UTF-8 file name, Windows-1252 title
                    TTitleCase{"/x/.hidden", ""}));

TEST(ApplicationTitleOfThisProgram, comes_from_the_running_program_file) {
  TApplication application;
  // Depends on the name of the test program: if the executable is renamed, this text has to change
  // with it.
  EXPECT_EQ(application.Title(), "application_tests");
}

}  // namespace

// ---- Loops that a handler opens, and streams of events ----

class NestedLoop : public ApplicationTest {
 protected:
  /// A box whose loop runs `passes` passes, as a window backend's loop does;
  /// what each pass asked for.
  void ShowBoxWithPasses(int passes) {
    // Replaces the fixture's hook, so boxes shown from here on run nested passes and no longer
    // reach FBoxes.
    SetMessageBoxHook([this, passes](const std::string&, const std::string&, std::uint32_t) {
      for (int pass = 0; pass < passes; ++pass) FAsked.push_back(Application->NestedLoopPass());
      return IDOK;
    });
    MessageBoxA(FForm->Handle(), "Up", "Box", MB_OK);
  }
  // The answer of each nested pass: how long until it wants the next one, zero for at once, or no
  // value when it asks for none.
  std::vector<std::optional<std::chrono::microseconds>> FAsked;
};

TEST_F(NestedLoop, a_box_that_a_handler_shows_runs_the_idle_handler_and_asks_as_done_says) {
  int idleCalls = 0;
  // Done is false on the second call only, so the three passes ask for the interval, for no delay,
  // and for the interval again.
  Application->OnIdle = [&](TObject*, bool& done) { done = ++idleCalls != 2; };
  Application->IdlePollInterval = 10s;  // longer than the test: the pass runs no overdue idle
  FForm->SetMessageHandler(WM_TEST, [this](TMessage&) { ShowBoxWithPasses(3); });
  Post(1);
  // This pass handles the message and makes no idle call of its own, so the three calls counted
  // below come from the box's loop.
  Application->HandleMessage();
  EXPECT_EQ(idleCalls, 3);
  EXPECT_EQ(FAsked, (std::vector<std::optional<std::chrono::microseconds>>{10s, 0ms, 10s}));
}

TEST_F(NestedLoop, a_box_that_the_idle_handler_shows_does_not_run_it_again) {
  int idleCalls = 0;
  Application->IdlePollInterval = 3ms;
  Application->OnIdle = [&](TObject*, bool& done) {
    done = false;
    // The box opens while the idle handler is still running. Its two passes must not enter the
    // handler again, so they ask for nothing and the count stays at 1.
    if (++idleCalls == 1) ShowBoxWithPasses(2);
  };
  Application->HandleMessage();
  EXPECT_EQ(idleCalls, 1);
  EXPECT_EQ(FAsked, (std::vector<std::optional<std::chrono::microseconds>>{std::nullopt, std::nullopt}));
  Application->HandleMessage();
  EXPECT_EQ(idleCalls, 2) << "the loop's own idle goes on";
}

TEST_F(NestedLoop, nothing_is_asked_for_without_an_idle_handler_or_a_poll_interval) {
  ShowBoxWithPasses(1);
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++idleCalls; };
  // Now there is a handler but no interval. The pass calls it once, and as done stays true there
  // is no time to ask for.
  ShowBoxWithPasses(1);
  EXPECT_EQ(idleCalls, 1);
  EXPECT_EQ(FAsked, (std::vector<std::optional<std::chrono::microseconds>>{std::nullopt, std::nullopt}));
}

TEST_F(ApplicationTest, a_stream_of_messages_does_not_starve_an_idle_handler_that_polls) {
  TWatchdog watchdog;
  // Every message brings the next, like the events of a window being resized.
  FForm->SetMessageHandler(WM_TEST, [this](TMessage&) { Post(1); });
  Post(1);
  int idleCalls = 0;
  Application->OnIdle = [&](TObject*, bool&) { ++idleCalls; };
  Application->IdlePollInterval = 1ms;
  // The queue is never empty here, so idle runs only if the loop fits it in once the 1 ms interval
  // has passed. The pass limit and the watchdog end the test if that never happens.
  for (int pass = 0; pass < 10'000'000 && idleCalls < 3 && !watchdog.Fired(); ++pass) Application->HandleMessage();
  EXPECT_EQ(idleCalls, 3);
  EXPECT_FALSE(watchdog.Fired());
}
