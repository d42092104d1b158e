#pragma once
// Acquisition control: Start, the idle poll and Stop of the main window.
//
// Everything here runs on the main thread. From Start until Stop the object
// owns the acquisition: the device's continuous acquisition, the idle
// handler and the log writer.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_processor.h"
#include "logwriter/log_thread.h"

#include "platform/framework/extctrls.h"
#include "platform/framework/stdctrls.h"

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
  explicit TAcquisitionControl(const TAcquisitionControls& controls);
  /// Runs Stop first when an acquisition still runs.
  ~TAcquisitionControl();
  TAcquisitionControl(const TAcquisitionControl&) = delete;
  TAcquisitionControl& operator=(const TAcquisitionControl&) = delete;

  /// StartButton's click: chooses the log file, creates the log writer,
  /// configures the device, starts its acquisition, installs AppIdle and
  /// switches the window to the acquiring state. A failed library call is
  /// reported in LogMemo and leaves the window stopped, with the log writer
  /// (if one was created) released and its file closed. EFCreateError from
  /// the log writer leaves this handler for the application's error display.
  void StartButtonClick(TObject* Sender);
  /// Application->OnIdle while acquiring: fetches at most one buffer and
  /// processes it. A buffer that cannot be processed ends the acquisition
  /// there, as Stop does (the status log says why, and the stop is not
  /// clean), then OnEnded runs and the exception passes on. Clears Done after a buffer, so that the loop polls again
  /// at once; leaves it set when none was ready, so that the loop sleeps
  /// until a message or for the poll interval instead of spinning.
  void AppIdle(TObject* Sender, bool& Done);
  /// StopButton's click: removes AppIdle, ends the acquisition, reports its
  /// outcome, releases the log writer once everything queued is in the
  /// file, reports how far the acquisition got and switches the window back.
  void StopButtonClick(TObject* Sender);
  /// The window's closing: an acquisition still running is stopped first,
  /// so that the device stops and everything queued reaches the file.
  void FormClose(TObject* Sender);

  /// From the next Start on, the log goes on in a next file once either
  /// limit is reached (none: one file). Given names number the next files
  /// (NumberedLogFileName); timestamped ones take the time each is opened,
  /// numbered as well when that name exists. `opened` is told each next
  /// file's name, on the log writer's thread.
  void SetLogSplit(std::optional<std::uint64_t> size, std::optional<std::chrono::milliseconds> time,
                   std::function<void(const std::string&)> opened);

  /// From the next Start on, a log writer that ends on an error tells
  /// `failed` why (see TLogFailureNotice), on its own thread.
  void SetLogFailureNotice(TLogFailureNotice failed) { FLogFailed = std::move(failed); }
  /// Why the last Start could not create its log file (the system's words
  /// and the file); empty when it could, or nothing more is known.
  const std::string& LogCreateCause() const { return FLogCreateCause; }

  /// From the next Start on, the log files begin with `header` (CsvHeader
  /// at first).
  void SetLogHeader(std::string_view header) { FLogHeader = header; }

  /// Records the device has delivered since the last Start (its bytes / 8).
  std::uint64_t RecordsReceived() const { return FBytesProcessed / 8; }
  /// Bytes the running acquisition's log writer has written, in all its
  /// files; 0 without one.
  std::uint64_t LogBytesWritten() const;

  /// Whether the window is in the acquiring state.
  bool Acquiring() const { return FAcquiring; }
  /// Told when an acquisition ended by itself (a buffer that could not be
  /// processed), after its Stop.
  std::function<void()> OnEnded;

  /// The status lines since the last Start began that report a failure:
  /// a library error, an I/O error, a buffer that could not be processed.
  const std::vector<std::string>& FailureLines() const { return FFailureLines; }
  /// Whether the last Stop reported "Stopped." (false before any Stop).
  bool LastStopClean() const { return FLastStopClean; }
  /// Whether the last Stop's log writer, if any, wrote everything queued.
  bool LastLogComplete() const { return FLastLogComplete; }
  /// The run's log file: its bytes written so far (once stopped, the last
  /// run's whole size); none when the run is not logged.
  std::optional<std::uint64_t> LogFileBytes() const {
    return FLogWriter ? std::optional<std::uint64_t>(FLogWriter->BytesWritten()) : FStoppedLogBytes;
  }
  /// The name of the run's log file as it was opened (the latest file of a
  /// split log); once stopped, the last run's; empty when not logged.
  std::string LogFileName() const;
  /// Bytes queued for the log writer and not yet written.
  std::uint64_t LogQueuedBytes() const { return FLogWriter ? FLogWriter->QueuedBytes() : 0; }
  /// Whether the last poll found the device's ring empty: the program has
  /// caught up with the device, and other work can wait no buffer.
  bool CaughtUp() const { return FCaughtUp; }
  /// The sample data path's state: the latest reading for the window.
  TSampleState& Samples() { return FProcessor.State; }
  const TSampleState& Samples() const { return FProcessor.State; }

 private:
  void AppendStatus(std::string line);
  void AppendFailure(std::string line);
  void EndOnFailedBuffer(const std::exception& error);
  /// The log file name chosen in LogGroup; empty for none.
  std::string ChooseLogFileName() const;
  void CreateLogWriter(const std::string& fileName);
  void RefuseMixedSeries(const std::string& fileName) const;
  /// Any thread.
  void SetLogFileName(const std::string& name);
  void PrepareLogging();
  /// A Start that fails after creating the log writer does not keep it.
  void ReleaseFailedStartWriter();
  void ReleaseLogWriter();
  /// Forgets the writer; a running one first writes what is queued.
  void DropLogWriter();
  void SetAcquiringState(bool acquiring);
  /// How long the loop may sleep after a poll that found no buffer; zero for
  /// a device so fast that the loop must not sleep at all.
  std::chrono::microseconds PollInterval() const;

  TLogSplit LogSplit(const std::string& fileName);

  TAcquisitionControls FControls;
  TLogSplit FSplit;
  std::string FLogHeader{CsvHeader};
  TLogFailureNotice FLogFailed;
  std::string FLogCreateCause;
  TBlockProcessor FProcessor;
  /// The log writer from Start to Stop; FProcessor.State.LogThread points to it.
  std::unique_ptr<TLogThread> FLogWriter;
  std::uint64_t FBytesProcessed = 0;
  bool FAcquiring = false;
  bool FLastStopClean = false;
  /// Why a buffer of the running acquisition could not be processed.
  std::optional<std::string> FFailedBuffer;
  std::vector<std::string> FFailureLines;
  bool FLastLogComplete = true;
  /// The size of the last run's log file, kept when its writer goes.
  std::optional<std::uint64_t> FStoppedLogBytes;
  /// Guards FLogFileName, which the writer's thread sets at each next file.
  mutable std::mutex FLogFileNameLock;
  std::string FLogFileName;
  bool FCaughtUp = true;
  /// When the device began to run, for its rate as seen since (the poll
  /// interval).
  std::chrono::steady_clock::time_point FPollStart;
};

/// Sets the enabled state of Container, then that of each of its direct
/// children, first to last; children of children are not visited.
void SetGroupEnabled(TWinControl& Container, bool Value);
