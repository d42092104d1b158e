#pragma once
// Acquisition control: the main window's Start, idle poll and Stop. Maps the
// window's controls to a request for the acquisition session, and the
// session's outcomes back to its controls and its status log.
//
// Everything here runs on the main thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/acquisition_session.h"
#include "platform/framework/extctrls.h"
#include "platform/framework/stdctrls.h"
#include "ui/log_failure_box.h"

/// The controls of the main window that Start and Stop read and set, and the
/// selected device. They must outlive the TAcquisitionControl.
struct TAcquisitionControls {
  TGroupBox& DeviceGroup;
  TGroupBox& LogGroup;
  TRadioButton& TimestampRadio;
  TRadioButton& GivenNameRadio;
  TEdit& GivenNameEdit;
  TRadioGroup& AD0RangeRadios;
  TRadioGroup& AD1RangeRadios;
  TButton& StartButton;
  TButton& StopButton;
  TMemo& LogMemo;
  const std::int32_t& DeviceIndex;
};

class TAcquisitionControl {
 public:
  /// The session's status lines go to LogMemo as they come; a log writer
  /// that fails hands its failure over (WM_LOG_FAILURE) and goes on to its
  /// end, and its box shows on the main thread. readings must outlive it.
  explicit TAcquisitionControl(const TAcquisitionControls& controls,
                               TReadingsNotice& readings = MainWindowReadingsNotice());
  /// Runs Stop first when an acquisition still runs.
  ~TAcquisitionControl();
  TAcquisitionControl(const TAcquisitionControl&) = delete;
  TAcquisitionControl& operator=(const TAcquisitionControl&) = delete;

  /// StartButton's click: starts what the controls ask for (see Start).
  void StartButtonClick(TObject* Sender);
  /// Starts the session as `request` says; once it acquires, installs
  /// AppIdle and switches the window to the acquiring state. A failed
  /// library call leaves the window stopped; an error of the session (the
  /// log file could not be created) passes on to the application's error
  /// display, after the status lines.
  void Start(const TStartRequest& request);
  /// Application->OnIdle while acquiring: polls the session once. Clears
  /// Done after a buffer, so that the loop polls again at once; otherwise
  /// leaves it set with the loop's poll interval set to the session's
  /// interval, so that the loop sleeps instead of spinning. An acquisition
  /// that ends by itself (the device library ended it, or a buffer could not
  /// be processed) ends as Stop ends it: the session stops, the window
  /// switches back, then OnEnded runs and the error, if any, passes on.
  void AppIdle(TObject* Sender, bool& Done);
  /// StopButton's click: removes AppIdle, stops the session and switches the
  /// window back; then shows the box of a log writer that failed meanwhile.
  void StopButtonClick(TObject* Sender);
  /// The handler of WM_LOG_FAILURE: the box of each log writer's failure
  /// not shown yet, in order.
  void ShowLogFailures();
  /// The window's closing: an acquisition still running is stopped first,
  /// so that the device stops and everything queued reaches the file.
  void FormClose(TObject* Sender);

  /// The request the controls make: the selected device and ranges, the log
  /// choice and the split settings.
  TStartRequest RequestFromControls() const;

  /// From the next Start on, the log goes on in a next file once either
  /// limit is reached (none: one file); `opened` is told each next file's
  /// name, on the log writer's thread.
  void SetLogSplit(std::optional<std::uint64_t> size, std::optional<std::chrono::milliseconds> time,
                   std::function<void(const std::string&)> opened);

  TAcquisitionSession& Session() { return FSession; }
  const TAcquisitionSession& Session() const { return FSession; }
  bool Acquiring() const { return FSession.Acquiring(); }
  TSampleState& Samples() { return FSession.Samples(); }
  const TSampleState& Samples() const { return FSession.Samples(); }
  const std::vector<std::string>& FailureLines() const { return FSession.FailureLines(); }
  bool LastStopClean() const { return FSession.LastStopClean(); }
  bool LastLogComplete() const { return FSession.LastLogComplete(); }
  std::string LogFileName() const { return FSession.LogFileName(); }
  std::uint64_t LogQueuedBytes() const { return FSession.LogQueuedBytes(); }
  std::optional<std::uint64_t> LogFileBytes() const { return FSession.LogFileBytes(); }

  /// Told when an acquisition ended by itself (the device library ended it,
  /// or a buffer could not be processed), after its Stop.
  std::function<void()> OnEnded;

 private:
  static TReadingsNotice& MainWindowReadingsNotice();
  void SetAcquiringState(bool acquiring);
  void RemoveIdleHandler();

  TAcquisitionControls FControls;
  std::optional<std::uint64_t> FSplitSize;
  std::optional<std::chrono::milliseconds> FSplitTime;
  /// Before the session: its writers tell it until they are gone.
  TLogFailures FLogFailures;
  TAcquisitionSession FSession;
};

/// The range codes the groups select: the one place where an item index
/// becomes a range code.
std::array<RangeCode, 2> RangeCodes(const TRadioGroup& ad0RangeRadios, const TRadioGroup& ad1RangeRadios);

/// Sets the enabled state of Container, then that of each of its direct
/// children, first to last; children of children are not visited.
void SetGroupEnabled(TWinControl& Container, bool Value);
