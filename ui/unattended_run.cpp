#include "ui/unattended_run.h"

#include <errno.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>

#include "core/block_processor.h"
#include "logwriter/log_thread.h"
#include "platform/framework/application.h"
#include "platform/os/console.h"
#include "platform/os/text.h"
#include "ui/main_form.h"
#include "ui/progress_line.h"
#include "ui/range_settings.h"
#include "ui/stop_signals.h"

namespace {

/// Prints every line appended to the status log to standard output, at once.
/// Takes the form's observer slot, which only a drawing backend uses.
class TStatusPrinter : public TControlObserver {
 public:
  TStatusPrinter(TForm& form, const TMemo& memo, TProgressLine* progress)
      : FForm(form), FMemo(memo), FProgress(progress), FPrinted(memo.Lines().Count()) {
    FForm.SetObserver(this);
  }
  ~TStatusPrinter() override { FForm.SetObserver(nullptr); }
  TStatusPrinter(const TStatusPrinter&) = delete;
  TStatusPrinter& operator=(const TStatusPrinter&) = delete;

  void ControlChanged(TControl& control, TControlChange change) override {
    if (&control != &FMemo || change != TControlChange::Items) return;
    const TStrings& lines = FMemo.Lines();
    if (lines.Count() < FPrinted) FPrinted = lines.Count();
    for (; FPrinted < lines.Count(); ++FPrinted) {
      const std::string line = Cp1252ToUtf8(lines[FPrinted]) + "\n";
      if (FProgress != nullptr) {
        FProgress->Print(STDOUT_FILENO, line);
      } else {
        WriteConsole(STDOUT_FILENO, line);
      }
    }
  }

 private:
  TForm& FForm;
  const TMemo& FMemo;
  TProgressLine* FProgress;
  int FPrinted;
};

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
    if (FLine.Headless) {
      const TStartRequest request = HeadlessRequest(FLine, FForm);
      Application->RunHandler(&FForm, [this, &request] { FForm.Acquisition->Start(request); });
    } else {
      FForm.PressStart();
    }
    if (!FForm.Acquisition->Acquiring()) {
      // After the error display's line: what the system said of the log file.
      const std::string& cause = FForm.Acquisition->Session().LogCreateCause();
      if (FLine.Headless && !cause.empty()) WriteConsole(STDERR_FILENO, Cp1252ToUtf8(cause) + "\n");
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
    if (FLine.Headless) {
      // Like the Stop button, which is disabled once a run ended by itself.
      if (FForm.Acquisition->Acquiring())
        Application->RunHandler(&FForm, [this] { FForm.Acquisition->StopButtonClick(&FForm); });
    } else {
      FForm.PressStop();
    }
    FForm.Close();
  }

  const TCommandLine& FLine;
  TMainForm& FForm;
  TTimerId FStartTimer = 0;
  TTimerId FStopTimer = 0;
  bool FStarted = false;
};

/// The list entry of the device with library index `index`; -1 for none.
int DeviceEntry(const std::vector<TDeviceEntry>& devices, std::int32_t index) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].Index == index) return static_cast<int>(i);
  }
  return -1;
}

std::string RangeChoices(const TRadioGroup& group) {
  std::string choices;
  for (const std::string& item : group.Items().Items()) {
    if (!choices.empty()) choices += ", ";
    choices += Cp1252ToUtf8(item);
  }
  return choices;
}

/// The device entry and range items the command line names, every one
/// checked before any is picked: a range pick stores the ranges at once.
struct TSelections {
  std::optional<int> DeviceEntry;
  std::array<std::optional<int>, 2> RangeItem;
};

std::optional<std::string> SelectDevice(std::int32_t index, const TMainForm& form, TSelections& selections) {
  const int entry = DeviceEntry(form.Devices, index);
  if (entry < 0) return "no device with index " + std::to_string(index) + " is listed (see --list-devices)";
  selections.DeviceEntry = entry;
  return std::nullopt;
}

std::optional<std::string> SelectRange(int channel, const std::string& value, const TRadioGroup& group,
                                       TSelections& selections) {
  const std::optional<int> item = RangeItem(value, group.Items().Items());
  if (!item) {
    return "'" + value + "' is no range of A/D " + std::to_string(channel) + ": use 0-7 or one of " +
           RangeChoices(group);
  }
  selections.RangeItem[channel] = item;
  return std::nullopt;
}

/// The log the command line asks for; the window's first choice, no log,
/// when it asks for none in particular.
TLogKind LogKind(TLogChoice choice) {
  switch (choice) {
    case TLogChoice::GivenName: return TLogKind::GivenName;
    case TLogChoice::Timestamped: return TLogKind::Timestamped;
    case TLogChoice::Unchanged:
    case TLogChoice::None: break;
  }
  return TLogKind::None;
}

/// The window: every choice as the operator's pick or click (a range pick
/// stores the ranges).
void PickInWindow(const TCommandLine& line, const TSelections& selections, TMainForm& form) {
  if (selections.DeviceEntry) form.PickDevice(*selections.DeviceEntry);
  for (int channel = 0; channel < 2; ++channel) {
    if (selections.RangeItem[channel]) form.PickRange(channel, *selections.RangeItem[channel]);
  }
  if (line.Log != TLogChoice::Unchanged) form.ChooseLog(LogKind(line.Log), line.LogFile);
}

/// The range item of each channel: the command line's, or the one restored.
std::array<int, 2> RangeItems(const TSelections& selections, const TMainForm& form) {
  return {selections.RangeItem[0].value_or(form.AD0RangeRadios->ItemIndex()),
          selections.RangeItem[1].value_or(form.AD1RangeRadios->ItemIndex())};
}

/// Checks every device and range the command line names.
std::optional<std::string> Select(const TCommandLine& line, const TMainForm& form, TSelections& selections) {
  const TRadioGroup* groups[2] = {form.AD0RangeRadios, form.AD1RangeRadios};
  if (line.Device) {
    if (auto error = SelectDevice(*line.Device, form, selections)) return error;
  }
  for (int channel = 0; channel < 2; ++channel) {
    if (!line.Range[channel]) continue;
    if (auto error = SelectRange(channel, *line.Range[channel], *groups[channel], selections)) return error;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ApplyOptions(const TCommandLine& line, TMainForm& form) {
  TSelections selections;
  if (auto error = Select(line, form, selections)) return error;
  if (!line.Headless) {
    PickInWindow(line, selections, form);
  } else if (selections.RangeItem[0] || selections.RangeItem[1]) {
    const std::array<int, 2> items = RangeItems(selections, form);
    StoreRangeSettings(items[0], items[1]);
  }
  std::function<void(const std::string&)> announce;
  if (line.Headless && !line.Quiet) {
    announce = [](const std::string& name) { WriteConsole(STDERR_FILENO, "Logging to " + Cp1252ToUtf8(name) + "\n"); };
  }
  form.Acquisition->SetLogSplit(line.SplitSize, line.SplitTime, std::move(announce));
  if (line.Headless) {
    // After the box's line: what the system said, of which file.
    form.Acquisition->SetLogFailureNotice([](const TLogFailure& failure) {
      if (!failure.Cause.empty()) WriteConsole(STDERR_FILENO, Cp1252ToUtf8(failure.Cause) + "\n");
    });
  }
  form.Acquisition->Session().SetLogHeader(line.LogEncoding == TLogEncoding::Utf8 ? CsvHeaderUtf8 : CsvHeader);
  form.Acquisition->Session().SetRunRecordWanted(!line.NoRunRecord);
  return std::nullopt;
}

TStartRequest HeadlessRequest(const TCommandLine& line, const TMainForm& form) {
  TSelections selections;
  Select(line, form, selections);  // checked by ApplyOptions
  TStartRequest request;
  request.DeviceIndex = line.Device.value_or(form.DeviceIndex);
  const std::array<int, 2> items = RangeItems(selections, form);
  // Item index = range code.
  request.Ranges = {static_cast<RangeCode>(items[0]), static_cast<RangeCode>(items[1])};
  request.Log = LogKind(line.Log);
  if (request.Log == TLogKind::GivenName) request.LogFileName = line.LogFile;
  request.SplitSize = line.SplitSize;
  request.SplitTime = line.SplitTime;
  return request;
}

std::string DeviceListText(const TMainForm& form) {
  std::string text;
  for (const TDeviceEntry& device : form.Devices) text += Cp1252ToUtf8(device.Text) + "\n";
  return text;
}

int RunMainWindow(const TCommandLine& line, TMainForm& form, TStopSignals& stopSignals) {
  stopSignals.Attach(form.Handle());
  int status = kExitStopped;
  if (!line.Unattended()) {
    Application->Run();
  } else {
    std::optional<TProgressLine> progress;
    std::optional<TTimerId> progressTimer;
    if (line.Headless && !line.Quiet && (isatty(STDERR_FILENO) == 1 || line.Progress)) {
      progress.emplace(form.Acquisition->Session(), isatty(STDERR_FILENO) == 1);
      progressTimer = Application->SetTimer(progress->Interval(), [&progress] { progress->Update(); });
      form.Acquisition->SetLogSplit(line.SplitSize, line.SplitTime, [&progress](const std::string& name) {
        progress->Print(STDERR_FILENO, "Logging to " + Cp1252ToUtf8(name) + "\n");
      });
    }
    std::optional<TStatusPrinter> printer;
    if (line.Headless && !line.Quiet) printer.emplace(form, *form.LogMemo, progress ? &*progress : nullptr);
    status = TUnattendedRun(line, form).Run();
    if (progressTimer) Application->KillTimer(*progressTimer);
    // Quiet hides the status lines, never a failure.
    if (line.Headless && line.Quiet) {
      for (const std::string& failure : form.Acquisition->FailureLines()) {
        WriteConsole(STDERR_FILENO, "tarnwick: " + Cp1252ToUtf8(failure) + "\n");
      }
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
