#include "ui/unattended_run.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <variant>

#include "logwriter/log_thread.h"
#include "platform/framework/application.h"
#include "platform/os/console.h"
#include "ui/log_target.h"
#include "ui/main_form.h"
#include "ui/serve_run.h"
#include "ui/stop_signals.h"

namespace {

/// Presses Start once the loop runs, and Stop after the given seconds.
class TUnattendedRun {
 public:
  TUnattendedRun(const TCommandLine& line, TMainForm& form) : FLine(line), FForm(form) {}

  int Run() {
    FStartTimer = Application->SetTimer(std::chrono::milliseconds(0), [this] { PressStart(); });
    Application->Run();
    if (!FStarted) return kExitStartFailed;
    // The loop can only have ended through the window's closing, which stops.
    FForm.Acquisition->FormClose(&FForm);
    const TAcquisitionSession& acquisition = FForm.Acquisition->Session();
    return acquisition.LastStopClean() && acquisition.LastLogComplete() ? kExitStopped : kExitStopError;
  }

 private:
  void PressStart() {
    Application->KillTimer(FStartTimer);
    FForm.PressStart();
    if (!FForm.Acquisition->Acquiring()) {
      Application->Terminate();
      return;
    }
    FStarted = true;
    // An acquisition that ended by itself ends the run.
    FForm.Acquisition->OnEnded = [&form = FForm, told = FForm.Acquisition->OnEnded] {
      if (told) told();
      form.Close();
    };
    if (!FLine.Seconds) return;
    const auto duration = std::chrono::milliseconds(std::llround(*FLine.Seconds * 1000));
    FStopTimer = Application->SetTimer(duration, [this] { PressStop(); });
  }

  void PressStop() {
    Application->KillTimer(FStopTimer);
    FForm.PressStop();
    FForm.Close();
  }

  const TCommandLine& FLine;
  TMainForm& FForm;
  TTimerId FStartTimer = 0;
  TTimerId FStopTimer = 0;
  bool FStarted = false;
};

/// The list entry of the device with library index `index`.
int DeviceEntry(const std::vector<TDeviceEntry>& devices, std::int32_t index) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].Index == index) return static_cast<int>(i);
  }
  return -1;
}

/// Every choice as the operator's pick or click (a range pick stores the
/// ranges). The groups list the ranges by code.
void PickInWindow(const TCommandLine& line, const TPicks& picks, TMainForm& form) {
  if (picks.DeviceIndex) form.PickDevice(DeviceEntry(form.Devices, *picks.DeviceIndex));
  for (int channel = 0; channel < 2; ++channel) {
    if (picks.Ranges[channel]) form.PickRange(channel, *picks.Ranges[channel]);
  }
  if (line.Log != TLogChoice::Unchanged) form.ChooseLog(LogKindOf(line.Log), line.LogFile);
}

}  // namespace

std::optional<std::string> ApplyOptions(const TCommandLine& line, TMainForm& form) {
  const auto picked = CheckPicks(line, form.Devices);
  if (const auto* error = std::get_if<TUsageError>(&picked)) return error->Message;
  PickInWindow(line, std::get<TPicks>(picked), form);
  form.Acquisition->SetLogSplit(line.SplitSize, line.SplitTime, {});
  form.Acquisition->Session().SetLogHeader(line.LogEncoding == TLogEncoding::Utf8 ? CsvHeaderUtf8 : CsvHeader);
  form.Acquisition->Session().SetRunRecordWanted(!line.NoRunRecord);
  return std::nullopt;
}

int RunMainWindow(const TCommandLine& line, TMainForm& form, TStopSignals& stopSignals) {
  // The window must exist until StopWatching() has returned.
  stopSignals.Attach([window = form.Handle()] { PostMessage(window, WM_CLOSE, 0, 0); });
  std::unique_ptr<TServedWindowRun> served;
  try {
    served = ServeWindowRun(line, form);
  } catch (const std::exception& error) {
    WriteConsole(STDERR_FILENO, std::string("tarnwick: ") + error.what() + "\n");
    return kExitStartFailed;
  }
  int status = kExitStopped;
  if (line.Unattended()) {
    status = TUnattendedRun(line, form).Run();
  } else {
    Application->Run();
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
