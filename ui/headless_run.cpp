#include "ui/headless_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>
#include <variant>

#include "logwriter/log_thread.h"
#include "platform/framework/error_display.h"
#include "platform/os/console.h"
#include "platform/os/regional.h"
#include "platform/os/text.h"
#include "ui/log_target.h"
#include "ui/progress_line.h"
#include "ui/run_device.h"
#include "ui/stop_signals.h"
#include "ui/stored_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Nobody shows the readings of a headless run.
class TUnshownReadings final : public TReadingsNotice {
 public:
  void PostReadings() override {}
};

TUnshownReadings& UnshownReadings() {
  static TUnshownReadings notice;
  return notice;
}

/// The error display without a screen, as the window's application shows
/// an error that leaves a handler: a line on standard error, titled with
/// the program's name.
void ShowError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowErrorDisplay(ExceptionMessage(e), ProgramTitle());
  } catch (...) {
    ShowErrorDisplay("Unknown exception", ProgramTitle());
  }
}

/// A log writer that failed: its box's line, then what the system said, of
/// which file. Told on the writer's thread, which waits on nobody.
void ReportLogFailure(const TLogFailure& failure) {
  WriteConsole(STDERR_FILENO, Cp1252ToUtf8(failure.ClassName) + ": " + Cp1252ToUtf8(failure.Message) + "\n");
  if (!failure.Cause.empty()) WriteConsole(STDERR_FILENO, Cp1252ToUtf8(failure.Cause) + "\n");
}

/// A status line on standard output, past the progress line if one shows.
void PrintStatus(const std::string& status, TProgressLine* progress) {
  const std::string line = Cp1252ToUtf8(status) + "\n";
  if (progress != nullptr) {
    progress->Print(STDOUT_FILENO, line);
  } else {
    WriteConsole(STDOUT_FILENO, line);
  }
}

}  // namespace

std::string DeviceListText(const std::vector<TDeviceEntry>& devices) {
  std::string text;
  for (const TDeviceEntry& device : devices) text += Cp1252ToUtf8(device.Text) + "\n";
  return text;
}

THeadlessRun::THeadlessRun(const TCommandLine& line) : FLine(line), FSession(UnshownReadings(), DecimalSymbol) {}

THeadlessRun::~THeadlessRun() {
  // The notices point into Run()'s frame.
  FSession.SetStatusNotice(nullptr);
  FSession.SetLogFileOpenedNotice(nullptr);
  FSession.Samples().Envelope = nullptr;
}

std::optional<std::string> THeadlessRun::Prepare() {
  const std::array<int, 2> restored = TStoredRanges::Restore().value_or(std::array<int, 2>{1, 1});
  FDevices = ScanDevices();
  const std::vector<TDeviceEntry>& devices = FDevices;
  const auto picked = CheckPicks(FLine, devices);
  if (const auto* error = std::get_if<TUsageError>(&picked)) return error->Message;
  const TPicks& picks = std::get<TPicks>(picked);
  std::array<int, 2> items = restored;
  for (int channel = 0; channel < 2; ++channel) {
    if (picks.Ranges[channel]) items[channel] = *picks.Ranges[channel];
  }
  if (picks.Ranges[0] || picks.Ranges[1]) TStoredRanges::Store(items);

  FRequest.DeviceIndex = picks.DeviceIndex.value_or(devices.empty() ? -1 : devices.front().Index);
  FRequest.Ranges = {RangeCodeOfItem(items[0]), RangeCodeOfItem(items[1])};
  FRequest.Log = LogKindOf(FLine.Log);
  if (FRequest.Log == TLogKind::GivenName) FRequest.LogFileName = FLine.LogFile;
  FRequest.SplitSize = FLine.SplitSize;
  FRequest.SplitTime = FLine.SplitTime;
  FSession.SetLogHeader(FLine.LogEncoding == TLogEncoding::Utf8 ? CsvHeaderUtf8 : CsvHeader);
  FSession.SetLogFailureNotice(&ReportLogFailure);
  FSession.SetRunRecordWanted(!FLine.NoRunRecord);
  FSession.SetRunDeviceSource([this](std::int32_t index) { return RunDeviceOf(FDevices, index); });
  return std::nullopt;
}

void THeadlessRun::Serve() {
  FService = std::make_unique<TRunService>(FLine);
  FServedEnvelope = std::make_unique<TEnvelope>();
  FSession.Samples().Envelope = FServedEnvelope.get();
}

void THeadlessRun::Publish() {
  if (FService) FService->Publish(FSession, FServedEnvelope.get());
}

void THeadlessRun::SetUpReports(TProgressLine* progress) {
  if (FService) {
    // The page shows the status lines, --quiet or not.
    FSession.SetStatusNotice([this, progress](const std::string& status) {
      FService->AddStatusLine(status);
      if (!FLine.Quiet) PrintStatus(status, progress);
    });
  } else if (!FLine.Quiet) {
    FSession.SetStatusNotice([progress](const std::string& status) { PrintStatus(status, progress); });
  }
  if (FLine.Quiet) return;
  FSession.SetLogFileOpenedNotice([progress](const std::string& name) {
    const std::string line = "Logging to " + Cp1252ToUtf8(name) + "\n";
    if (progress != nullptr) {
      progress->Print(STDERR_FILENO, line);
    } else {
      WriteConsole(STDERR_FILENO, line);
    }
  });
}

bool THeadlessRun::Start() {
  try {
    const TSessionOutcome outcome = FSession.Start(FRequest);
    if (outcome.Error) ShowError(outcome.Error);
  } catch (...) {
    ShowError(std::current_exception());
  }
  if (FSession.Acquiring()) return true;
  // After the error display's line: what the system said of the log file.
  const std::string& cause = FSession.LogCreateCause();
  if (!cause.empty()) WriteConsole(STDERR_FILENO, Cp1252ToUtf8(cause) + "\n");
  return false;
}

void THeadlessRun::Acquire(TProgressLine* progress) {
  std::optional<Clock::time_point> deadline;
  if (FLine.Seconds) {
    const auto duration = std::chrono::milliseconds(std::llround(*FLine.Seconds * 1000));
    deadline = Clock::now() + std::max(duration, std::chrono::milliseconds(1));
  }
  Clock::time_point nextProgress = Clock::time_point::max();
  if (progress != nullptr) nextProgress = Clock::now() + progress->Interval();
  Clock::time_point nextPublish = Clock::time_point::max();
  if (FService) nextPublish = Clock::now();
  for (;;) {
    if (StopRequested() || (deadline && Clock::now() >= *deadline)) break;
    if (Clock::now() >= nextProgress) {
      progress->Update();
      nextProgress = Clock::now() + progress->Interval();
    }
    if (Clock::now() >= nextPublish) {
      Publish();
      nextPublish = Clock::now() + TRunPublisher::Interval;
    }
    TPollOutcome poll;
    try {
      poll = FSession.Poll();
    } catch (...) {
      // As the window's loop does: shown, and the next poll a while later.
      ShowError(std::current_exception());
      poll.Interval = TAcquisitionSession::kFirstPollInterval;
    }
    if (poll.Ended) {
      if (poll.Ended->Error) ShowError(poll.Ended->Error);
      return;
    }
    // More may be waiting, or a device too fast to sleep for.
    if (poll.Processed || poll.Interval.count() == 0) continue;
    // The pages are published at the first poll once due (polls are at most
    // 10 ms apart), never with a wake-up of their own.
    const Clock::time_point until =
        std::min({Clock::now() + poll.Interval, deadline.value_or(Clock::time_point::max()), nextProgress});
    if (WaitForStop(until)) break;
  }
  try {
    FSession.Stop();
  } catch (...) {
    ShowError(std::current_exception());
  }
}

namespace {

/// Attaches a stop for as long as it exists.
class TAttachedStop {
 public:
  TAttachedStop(TStopSignals& signals, std::function<void()> stop) : FSignals(signals) {
    FSignals.Attach(std::move(stop));
  }
  ~TAttachedStop() { FSignals.Attach(nullptr); }
  TAttachedStop(const TAttachedStop&) = delete;
  TAttachedStop& operator=(const TAttachedStop&) = delete;

 private:
  TStopSignals& FSignals;
};

}  // namespace

int THeadlessRun::Run(TStopSignals& stopSignals) {
  const TAttachedStop attached(stopSignals, [this] { RequestStop(); });
  if (FLine.Serve) {
    try {
      Serve();
    } catch (const std::exception& error) {
      WriteConsole(STDERR_FILENO, std::string("tarnwick: ") + error.what() + "\n");
      return kExitStartFailed;
    }
  }
  int status = kExitStartFailed;
  {
    std::optional<TProgressLine> progress;
    if (!FLine.Quiet && (isatty(STDERR_FILENO) == 1 || FLine.Progress)) {
      progress.emplace(FSession, isatty(STDERR_FILENO) == 1);
    }
    SetUpReports(progress ? &*progress : nullptr);
    // A stop signal before Start ends the run unstarted.
    if (!StopRequested() && Start()) {
      Acquire(progress ? &*progress : nullptr);
      status = FSession.LastStopClean() && FSession.LastLogComplete() ? kExitStopped : kExitStopError;
    }
    FSession.SetStatusNotice(nullptr);
    FSession.SetLogFileOpenedNotice(nullptr);
  }
  // The pages see how the run ended.
  Publish();
  // Quiet hides the status lines, never a failure.
  if (FLine.Quiet) {
    for (const std::string& failure : FSession.FailureLines()) {
      WriteConsole(STDERR_FILENO, "tarnwick: " + Cp1252ToUtf8(failure) + "\n");
    }
  }
  // A Stop that ended as Ctrl-C abandoned its writer may return before the
  // watcher has taken note. Stop has released every log writer: the count
  // is final.
  stopSignals.StopWatching();
  if (!stopSignals.Abandoned()) return status;
  WriteConsole(STDERR_FILENO, "tarnwick: abandoned " + std::to_string(AbandonedLogBytes().value_or(0)) +
                                  " bytes that were still to be written to the log file.\n");
  return kExitStopError;
}

bool THeadlessRun::WaitForStop(Clock::time_point until) {
  std::unique_lock lock(FStopLock);
  return FStopChanged.wait_until(lock, until, [this] { return FStopRequested; });
}

void THeadlessRun::RequestStop() {
  {
    std::lock_guard lock(FStopLock);
    FStopRequested = true;
  }
  FStopChanged.notify_all();
}

bool THeadlessRun::StopRequested() {
  std::lock_guard lock(FStopLock);
  return FStopRequested;
}
