#pragma once
// An acquisition session: Start, the poll and Stop of the device's
// continuous acquisition, with its log writer, for whatever front end
// drives it (the main window, or a headless run of the command line).
//
// The caller says what to acquire in a request; Start and Stop answer with
// the status lines they add to the status log, in order, and how it went.
// Readings reach the caller through the readings notice, the log writer's
// next files and failures through notices of their own. Main thread only,
// apart from what the notices say.

#include <array>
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

#include "acquisition/created_log_file.h"
#include "acquisition/run_record_writer.h"
#include "core/block_processor.h"
#include "core/range_codes.h"
#include "logwriter/log_thread.h"

/// Where a run logs to.
enum class TLogKind { None, GivenName, Timestamped };

/// What Start acquires, and where it logs.
struct TStartRequest {
  /// The library index of the device, -1 for none.
  std::int32_t DeviceIndex = -1;
  /// Per channel, the input range code sent to the device.
  std::array<RangeCode, 2> Ranges{};
  TLogKind Log = TLogKind::None;
  /// For TLogKind::GivenName: the file's name (Windows-1252).
  std::string LogFileName;
  /// Go on in a next file before one would pass this many bytes, or once
  /// one has been written to this long; none: one file.
  std::optional<std::uint64_t> SplitSize;
  std::optional<std::chrono::milliseconds> SplitTime;
};

/// What Start, Stop or a poll that ended the acquisition did.
struct TSessionOutcome {
  /// The status lines added, in order (Windows-1252).
  std::vector<std::string> StatusLines;
  /// An error for the application's error display, after the lines: the log
  /// file could not be created, or a buffer could not be processed.
  std::exception_ptr Error;
};

/// What a poll found.
struct TPollOutcome {
  /// A buffer was processed: more may be waiting, poll again at once.
  bool Processed = false;
  /// When none was: how long the caller may wait before the next poll
  /// (zero: poll again at once).
  std::chrono::microseconds Interval{0};
  /// The acquisition has ended, as Stop ends it; these are its lines. Either
  /// the device library said that its acquisition had ended by itself (an
  /// overrun, the end of its stream) with every buffer handed over, or a
  /// buffer could not be processed (the outcome then carries the error).
  std::optional<TSessionOutcome> Ended;
};

class TAcquisitionSession {
 public:
  /// How long to wait between polls until the device's rate is known.
  static constexpr std::chrono::microseconds kFirstPollInterval{1000};

  /// readings must outlive the session; decimalSymbol is read for every
  /// logged buffer.
  TAcquisitionSession(TReadingsNotice& readings, TDecimalSymbolSource decimalSymbol);
  /// Stops first when an acquisition still runs.
  ~TAcquisitionSession();
  TAcquisitionSession(const TAcquisitionSession&) = delete;
  TAcquisitionSession& operator=(const TAcquisitionSession&) = delete;

  /// Creates the log writer the request names, configures the device and
  /// starts its acquisition. A failed library call is reported in the lines
  /// and leaves the session stopped, with the log writer (if one was
  /// created) released and its file closed, and removed when this Start
  /// created it and it holds nothing but the header; so does an error, which
  /// the outcome carries (EFCreateError when the log file cannot be created).
  TSessionOutcome Start(const TStartRequest& request);
  /// Fetches at most one buffer and processes it; once the device library
  /// says that its acquisition has ended by itself, runs Stop instead.
  TPollOutcome Poll();
  /// Ends the acquisition, reports its outcome, releases the log writer once
  /// everything queued is in the file and reports how far it got.
  TSessionOutcome Stop();

  /// From the next Start on, the log files begin with `header` (CsvHeader
  /// at first).
  void SetLogHeader(std::string_view header) { FLogHeader = header; }
  /// From the next Start on, a log writer that ends on an error tells
  /// `failed`, on its own thread (none: nobody is told).
  void SetLogFailureNotice(TLogFailureNotice failed) { FLogFailed = std::move(failed); }
  /// Told each status line as it is added, before Start or Stop goes on:
  /// a Stop that waits for the log file shows "Stopping…" meanwhile.
  void SetStatusNotice(std::function<void(const std::string&)> status) { FStatusNotice = std::move(status); }
  /// From the next Start on, each next file of a split log is told by name
  /// once it is open, on the log writer's thread.
  void SetLogFileOpenedNotice(std::function<void(const std::string&)> opened) { FLogOpened = std::move(opened); }

  /// From the next Start on: whether a run logged to a regular file gets a
  /// run record beside it (NAME.run.json). On at first.
  void SetRunRecordWanted(bool wanted) { FRunRecordWanted = wanted; }
  /// What the run record says of the device at a library index (none: its
  /// index alone). Asked at Start.
  void SetRunDeviceSource(std::function<TRunDevice(std::int32_t index)> describe) {
    FDescribeDevice = std::move(describe);
  }
  /// The last logged run's record as it stands (kept after Stop).
  const TRunRecord& RunRecord() const { return FRunRecord.Record(); }

  bool Acquiring() const { return FAcquiring; }
  /// Why the last Start could not create its log file (the system's words
  /// and the file); empty when it could, or nothing more is known.
  const std::string& LogCreateCause() const { return FLogCreateCause; }
  /// The status lines since the last Start began that report a failure:
  /// a library error, an I/O error, a buffer that could not be processed,
  /// a run record that could not be written.
  const std::vector<std::string>& FailureLines() const { return FFailureLines; }
  /// Whether the last Stop reported "Stopped." (false before any Stop).
  bool LastStopClean() const { return FLastStopClean; }
  /// Whether the last Stop's log writer, if any, wrote everything queued.
  bool LastLogComplete() const { return FLastLogComplete; }

  /// Records the device has delivered since the last Start (its bytes / 8).
  std::uint64_t RecordsReceived() const { return FBytesProcessed / 8; }
  /// Bytes the running acquisition's log writer has written, in all its
  /// files; 0 without one.
  std::uint64_t LogBytesWritten() const { return FLogWriter ? FLogWriter->BytesWritten() : 0; }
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
  /// The sample data path's state: the latest reading.
  TSampleState& Samples() { return FProcessor.State; }
  const TSampleState& Samples() const { return FProcessor.State; }

 private:
  void AppendStatus(std::string line);
  void AppendFailure(std::string line);
  TSessionOutcome TakeOutcome(std::exception_ptr error = nullptr);
  void StartAcquisition(const TStartRequest& request);
  TSessionOutcome EndOnFailedBuffer(const std::exception& error);
  void CreateLogWriter(const std::string& fileName, const TStartRequest& request);
  void RefuseMixedSeries(const std::string& fileName, const TStartRequest& request) const;
  TLogSplit LogSplit(const std::string& fileName, const TStartRequest& request);
  /// Any thread.
  void SetLogFileName(const std::string& name);
  void PrepareLogging();
  /// Forgets the writer; a running one first writes what is queued.
  void DropLogWriter();
  /// For a Start that fails: DropLogWriter(), and the file this Start
  /// created goes too while it holds nothing but the header.
  void AbandonLogWriter();
  void ReleaseLogWriter();
  /// How long the caller may wait after a poll that found no buffer; zero
  /// for a device so fast that it must not wait at all.
  std::chrono::microseconds PollInterval();
  /// Asks for short time slices for the polling thread (a fast device's),
  /// or for the kernel's own length again (at Stop).
  void TakeShortSlices(bool shortSlices);
  void BeginRunRecord(const TStartRequest& request, const std::string& fileName,
                      std::chrono::system_clock::time_point started);
  void ServeRunRecord();
  void EndRunRecord(std::chrono::system_clock::time_point ended);
  TRunEnd RunEnd(std::chrono::system_clock::time_point ended, const std::vector<std::string>& files,
                 std::vector<std::uint64_t>& fileRecords) const;
  void ReportRunRecordFailure(const std::optional<std::string>& line);

  std::function<void(const std::string&)> FStatusNotice;
  std::string FLogHeader{CsvHeader};
  TLogFailureNotice FLogFailed;
  std::function<void(const std::string&)> FLogOpened;
  std::string FLogCreateCause;
  TBlockProcessor FProcessor;
  std::int32_t FDeviceIndex = -1;
  /// The log writer from Start to Stop; FProcessor.State.LogThread points to it.
  std::unique_ptr<TLogThread> FLogWriter;
  /// The log file the Start under way created, if it did.
  std::optional<TCreatedLogFile> FCreatedLogFile;
  std::uint64_t FBytesProcessed = 0;
  bool FAcquiring = false;
  bool FLastStopClean = false;
  /// The lines of the Start or Stop under way.
  std::vector<std::string> FStatusLines;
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
  bool FShortSlices = false;
  bool FRunRecordWanted = true;
  std::function<TRunDevice(std::int32_t index)> FDescribeDevice;
  TRunRecordWriter FRunRecord;
  /// How the last run's log writer ended: Complete, or with the failure
  /// that FLogFailure words, or abandoned.
  TRunLogEnd FLogEnd = TRunLogEnd::Complete;
  /// Guards FLogFailure, which the writer's thread sets when it fails.
  mutable std::mutex FLogFailureLock;
  std::optional<std::string> FLogFailure;
  /// The lines of FFailureLines that tell of the run record, not the run.
  std::vector<std::string> FRunRecordFailures;
};
