/*
 * Connects the controls of the acquisition window to a session that does the acquiring. A start
 * turns the state of the controls into a request; if the session is then acquiring, the
 * application's idle event polls it until it ends by itself or is stopped. Both ways out remove
 * the idle handler and give the controls back. Errors from the session are rethrown only after the
 * controls match its state, and failures of the log writer are kept and shown separately.
 */
#include "ui/acquisition_control.h"

#include <exception>
#include <utility>

#include "platform/framework/application.h"
#include "platform/os/regional.h"
#include "ui/log_failure_box.h"
#include "ui/main_window_readings.h"

TReadingsNotice& TAcquisitionControl::MainWindowReadingsNotice() { return MainWindowReadings(); }

TAcquisitionControl::TAcquisitionControl(const TAcquisitionControls& controls, TReadingsNotice& readings)
    : FControls(controls), FSession(readings, DecimalSymbol) {
  // The callback captures this object, so it must stay at its address for as long as the session
  // can report a line.
  FSession.SetStatusNotice([this](const std::string& line) { FControls.LogMemo.Lines().Add(line); });
  FSession.SetLogFailureNotice(FLogFailures.Notice());
}

// The idle handler also holds a pointer to this object, so a running acquisition is stopped here,
// which removes the handler before the object is gone.
TAcquisitionControl::~TAcquisitionControl() {
  if (FSession.Acquiring()) StopButtonClick(nullptr);
}

// The file name is read only for a given name. If neither radio button is checked, the request
// keeps its default kind of log.
TStartRequest TAcquisitionControl::RequestFromControls() const {
  TStartRequest request;
  request.DeviceIndex = FControls.DeviceIndex;
  request.Ranges = RangeCodes(FControls.AD0RangeRadios, FControls.AD1RangeRadios);
  if (FControls.TimestampRadio.Checked()) {
    request.Log = TLogKind::Timestamped;
  } else if (FControls.GivenNameRadio.Checked()) {
    request.Log = TLogKind::GivenName;
    request.LogFileName = FControls.GivenNameEdit.Text();
  }
  request.SplitSize = FSplitSize;
  request.SplitTime = FSplitTime;
  return request;
}

void TAcquisitionControl::StartButtonClick(TObject* Sender) { Start(RequestFromControls()); }

void TAcquisitionControl::Start(const TStartRequest& request) {
  const TSessionOutcome outcome = FSession.Start(request);
  // This asks the session rather than the outcome, so a start that reports an error but leaves the
  // session acquiring is still polled and can be stopped.
  if (FSession.Acquiring()) {
    Application->OnIdle = [this](TObject* sender, bool& done) { AppIdle(sender, done); };
    Application->IdlePollInterval = TAcquisitionSession::kFirstPollInterval;
    SetAcquiringState(true);
  }
  if (outcome.Error) std::rethrow_exception(outcome.Error);  // for the application's error display
}

void TAcquisitionControl::AppIdle(TObject* Sender, bool& Done) {
  const TPollOutcome poll = FSession.Poll();
  if (poll.Ended) {
    RemoveIdleHandler();
    SetAcquiringState(false);
    // The callback runs before the rethrow, since the throw leaves the function and would skip it.
    if (OnEnded) OnEnded();
    if (poll.Ended->Error) std::rethrow_exception(poll.Ended->Error);
    return;
  }
  if (poll.Processed || poll.Interval.count() == 0) {
    Done = false;  // more may be waiting, or a device too fast to sleep for
  } else {
    Application->IdlePollInterval = poll.Interval;
  }
  // Otherwise Done stays true: the loop sleeps until a message, or for the
  // poll interval, instead of spinning on an empty ring.
}

void TAcquisitionControl::StopButtonClick(TObject* Sender) {
  // First: from here on no buffer is processed.
  RemoveIdleHandler();
  FSession.Stop();
  SetAcquiringState(false);
  // A writer that failed while Stop waited for it has ended: its box now.
  ShowLogFailures();
}

void TAcquisitionControl::ShowLogFailures() { FLogFailures.ShowKept(); }

void TAcquisitionControl::FormClose(TObject* Sender) {
  if (FSession.Acquiring()) StopButtonClick(Sender);
}

// The split limits are only stored here and enter a request in RequestFromControls, so a change
// counts from the next click on Start. The callback goes to the session at once.
void TAcquisitionControl::SetLogSplit(std::optional<std::uint64_t> size, std::optional<std::chrono::milliseconds> time,
                                      std::function<void(const std::string&)> opened) {
  FSplitSize = size;
  FSplitTime = time;
  FSession.SetLogFileOpenedNotice(std::move(opened));
}

void TAcquisitionControl::RemoveIdleHandler() {
  if (Application == nullptr) return;
  Application->OnIdle = nullptr;
  Application->IdlePollInterval = {};
}

// In each branch the button needed next is enabled before the other is disabled, so the switch
// does not pass through a moment with both disabled. The ranges, device and log controls are
// locked meanwhile, because the request was read from them at the start.
void TAcquisitionControl::SetAcquiringState(bool acquiring) {
  if (acquiring) {
    FControls.StopButton.SetEnabled(true);
    FControls.StartButton.SetEnabled(false);
  } else {
    FControls.StartButton.SetEnabled(true);
    FControls.StopButton.SetEnabled(false);
  }
  FControls.AD0RangeRadios.SetEnabled(!acquiring);
  FControls.AD1RangeRadios.SetEnabled(!acquiring);
  SetGroupEnabled(FControls.DeviceGroup, !acquiring);
  SetGroupEnabled(FControls.LogGroup, !acquiring);
}

std::array<RangeCode, 2> RangeCodes(const TRadioGroup& ad0RangeRadios, const TRadioGroup& ad1RangeRadios) {
  return {RangeCodeOfItem(ad0RangeRadios.ItemIndex()), RangeCodeOfItem(ad1RangeRadios.ItemIndex())};
}

// Only the container and its direct children are set. Each child gets Value whatever its own state
// was before.
void SetGroupEnabled(TWinControl& Container, bool Value) {
  Container.SetEnabled(Value);
  for (int i = 0; i < Container.ControlCount(); ++i) Container.Controls(i)->SetEnabled(Value);
}
