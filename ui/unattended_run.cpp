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
#include "platform/framework/operator_input.h"
#include "platform/os/console.h"
#include "platform/os/text.h"
#include "ui/main_form.h"
#include "ui/progress_line.h"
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
    const TAcquisitionControl& acquisition = *FForm.Acquisition;
    return acquisition.LastStopClean() && acquisition.LastLogComplete() ? kExitStopped : kExitStopError;
  }

 private:
  void PressStart() {
    Application->KillTimer(FStartTimer);
    OperatorClick(*FForm.StartButton);
    if (!FForm.Acquisition->Acquiring()) {
      // After the error display's line: what the system said of the log file.
      const std::string& cause = FForm.Acquisition->LogCreateCause();
      if (FLine.Headless && !cause.empty()) WriteConsole(STDERR_FILENO, Cp1252ToUtf8(cause) + "\n");
      Application->Terminate();
      return;
    }
    FStarted = true;
    // An acquisition that ended by itself ends the run.
    FForm.Acquisition->OnEnded = [&form = FForm] { form.Close(); };
    if (!FLine.Seconds) return;
    const auto duration = std::chrono::milliseconds(std::llround(*FLine.Seconds * 1000));
    FStopTimer = Application->SetTimer(duration, [this] { PressStop(); });
  }

  void PressStop() {
    Application->KillTimer(FStopTimer);
    OperatorClick(*FForm.StopButton);
    FForm.Close();
  }

  const TCommandLine& FLine;
  TMainForm& FForm;
  TTimerId FStartTimer = 0;
  TTimerId FStopTimer = 0;
  bool FStarted = false;
};

/// The list entry of the device with library index `index`: "[index] ...".
int DeviceEntry(const TComboBox& combo, std::int32_t index) {
  std::string prefix = "[";
  prefix += std::to_string(index);
  prefix += ']';
  for (int i = 0; i < combo.Items().Count(); ++i) {
    if (combo.Items()[i].starts_with(prefix)) return i;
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
  const int entry = DeviceEntry(*form.DeviceCombo, index);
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

void ApplyLog(const TCommandLine& line, TMainForm& form) {
  switch (line.Log) {
    case TLogChoice::Unchanged: break;
    case TLogChoice::GivenName:
      OperatorEditText(*form.GivenNameEdit, line.LogFile);
      OperatorClick(*form.GivenNameRadio);  // the text may not have changed
      break;
    case TLogChoice::Timestamped: OperatorClick(*form.TimestampRadio); break;
    case TLogChoice::None: OperatorClick(*form.NoLogRadio); break;
  }
}

}  // namespace

std::optional<std::string> ApplyOptions(const TCommandLine& line, TMainForm& form) {
  TRadioGroup* groups[2] = {form.AD0RangeRadios, form.AD1RangeRadios};
  TSelections selections;
  if (line.Device) {
    if (auto error = SelectDevice(*line.Device, form, selections)) return error;
  }
  for (int channel = 0; channel < 2; ++channel) {
    if (!line.Range[channel]) continue;
    if (auto error = SelectRange(channel, *line.Range[channel], *groups[channel], selections)) return error;
  }
  if (selections.DeviceEntry) OperatorPickItem(*form.DeviceCombo, *selections.DeviceEntry);
  for (int channel = 0; channel < 2; ++channel) {
    if (selections.RangeItem[channel]) OperatorPickItem(*groups[channel], *selections.RangeItem[channel]);
  }
  ApplyLog(line, form);
  std::function<void(const std::string&)> announce;
  if (line.Headless && !line.Quiet) {
    announce = [](const std::string& name) { WriteConsole(STDERR_FILENO, "Logging to " + Cp1252ToUtf8(name) + "\n"); };
  }
  form.Acquisition->SetLogSplit(line.SplitSize, line.SplitTime, std::move(announce));
  if (line.Headless) {
    form.Acquisition->SetLogFailureNotice(
        [](const std::string& cause) { WriteConsole(STDERR_FILENO, Cp1252ToUtf8(cause) + "\n"); });
  }
  form.Acquisition->SetLogHeader(line.LogEncoding == TLogEncoding::Utf8 ? CsvHeaderUtf8 : CsvHeader);
  return std::nullopt;
}

std::string DeviceListText(const TMainForm& form) {
  std::string text;
  for (const std::string& entry : form.DeviceCombo->Items().Items()) text += Cp1252ToUtf8(entry) + "\n";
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
      progress.emplace(*form.Acquisition, isatty(STDERR_FILENO) == 1);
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
