#include "acquisition/acquisition_session.h"

#include <algorithm>
#include <utility>

#include "acquisition/log_file_facts.h"
#include "acquisition/log_file_name.h"
#include "core/envelope.h"
#include "device/device_library.h"
#include "platform/framework/error_display.h"
#include "platform/framework/exceptions.h"
#include "platform/os/time.h"
#include "platform/os/time_slice.h"

namespace {

// The device's ring: 0x100000 bytes in 64 buffers; no callback.
constexpr std::uint32_t kRingBytes = 0x100000;
constexpr std::uint32_t kRingBuffers = 64;
/// How long the caller waits when a poll found no buffer. The device cannot
/// wake the program, so this bounds how late a buffer is fetched: at the
/// simulator's top rate (32 M records/s) the ring lasts 4 ms, and each poll
/// that finds a buffer polls again at once until the ring is empty. Once the
/// device's rate is known, the wait grows to an eighth of the time its ring
/// lasts, up to a third of a 30 Hz frame: a slow device wakes the program
/// 100 times a second instead of 1000. A device whose ring lasts less than
/// kSpinBelow is polled without waiting: on a virtual machine a sleeping
/// processor may take milliseconds to come back (measured: at 30 M records/s,
/// a 4.4 ms ring, sleeping 0.55 ms overran within seconds; sleeping at
/// 10 M records/s, a 13 ms ring, kept up for 30 s, with three browsers
/// drawing beside it too, the poll taking 4 % of a core instead of all of
/// it). Below kShortSlicesBelow the polling thread asks for short time
/// slices: when it wakes, it takes its processor from whatever else runs
/// there instead of waiting for its turn.
/// A slow device hands over part-filled buffers, at least every 100 ms: the
/// rate seen is still the rate, and its ring lasts at least 64 of those
/// hand-overs (6.4 s), far beyond the longest wait.
constexpr std::chrono::microseconds kLongestPollInterval{10000};
constexpr std::chrono::milliseconds kRateKnownAfter{100};
constexpr double kSpinBelow = 0.01;        // seconds of ring
constexpr double kShortSlicesBelow = 0.1;  // seconds of ring
constexpr std::chrono::microseconds kFastDeviceSlice{300};

std::string ErrorLine(std::uint32_t status, const char* function) {
  return "Error " + std::to_string(status) + " from " + function + ".";
}

/// File `number` of a timestamped log opened now.
std::string FreeTimestampedLogFileNameNow(int number) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return FreeTimestampedLogFileName(now, number);
}

/// The log file name the request names; empty for none.
std::string ChooseLogFileName(const TStartRequest& request) {
  switch (request.Log) {
    case TLogKind::Timestamped: return FreeTimestampedLogFileNameNow(1);
    case TLogKind::GivenName: return request.LogFileName;
    case TLogKind::None: break;
  }
  return {};
}

bool Splits(const TStartRequest& request) { return request.SplitSize.has_value() || request.SplitTime.has_value(); }

}  // namespace

TAcquisitionSession::TAcquisitionSession(TReadingsNotice& readings, TDecimalSymbolSource decimalSymbol)
    : FProcessor(readings, decimalSymbol) {}

TAcquisitionSession::~TAcquisitionSession() {
  if (FAcquiring) Stop();
}

TSessionOutcome TAcquisitionSession::Start(const TStartRequest& request) {
  FStatusLines.clear();
  FFailureLines.clear();
  FRunRecordFailures.clear();
  FFailedBuffer.reset();
  FLogCreateCause.clear();
  try {
    StartAcquisition(request);
  } catch (...) {
    return TakeOutcome(std::current_exception());
  }
  return TakeOutcome();
}

void TAcquisitionSession::StartAcquisition(const TStartRequest& request) {
  AppendStatus("Starting\x85");
  FStoppedLogBytes.reset();
  FCreatedLogFile.reset();  // only a file this Start creates may go
  const std::string fileName = ChooseLogFileName(request);
  SetLogFileName(fileName);
  if (fileName.empty()) {
    DropLogWriter();
  } else {
    CreateLogWriter(fileName, request);  // EFCreateError ends Start here
  }
  TSampleState& state = FProcessor.State;
  state.RangeCodes[0] = request.Ranges[0];
  state.RangeCodes[1] = request.Ranges[1];
  FDeviceIndex = request.DeviceIndex;
  std::uint32_t configSize = sizeof(state.RangeCodes);
  std::uint32_t status = Kelvus.ADC_SetConfig(FDeviceIndex, state.RangeCodes, &configSize);
  if (status != 0) {
    AppendFailure(ErrorLine(status, "ADC_SetConfig"));
    AbandonLogWriter();  // the thread and handle go now
    return;
  }
  Kelvus.KELVUS_ClearFIFO(FDeviceIndex, 0);  // its status tells nothing Start could act on
  state.Leftover.clear();
  state.LastTimestamp = 0;
  FBytesProcessed = 0;
  PrepareLogging();
  const auto started = std::chrono::system_clock::now();
  status = Kelvus.ADC_BulkContinuousCallbackStart(FDeviceIndex, kRingBytes, kRingBuffers, 0, nullptr);
  if (status != 0) {
    AppendFailure(ErrorLine(status, "ADC_BulkContinuousCallbackStart"));
    AbandonLogWriter();
    return;
  }
  // Only a Start that succeeded clears the chart: a failed one keeps the last view.
  if (state.Envelope != nullptr) state.Envelope->Restart();
  FPollStart = std::chrono::steady_clock::now();
  AppendStatus("Started.");
  FCreatedLogFile.reset();  // the run's log, whatever it will hold
  FAcquiring = true;
  BeginRunRecord(request, fileName, started);
}

TPollOutcome TAcquisitionSession::Poll() {
  TPollOutcome outcome;
  const std::uint8_t* buffer = nullptr;
  std::uint32_t byteCount = 0;
  FCaughtUp = true;
  const std::uint32_t status = Kelvus.ADC_GetBuf(FDeviceIndex, &buffer, &byteCount, 0, 0, 0);
  if (status == 0 && buffer != nullptr) {
    outcome.Processed = true;
    FCaughtUp = false;
    FBytesProcessed += byteCount;
    try {
      FProcessor.ProcessBlock(buffer, byteCount);
    } catch (const std::exception& error) {
      outcome.Ended = EndOnFailedBuffer(error);
    }
  } else if (status == KELVUS_ACQUISITION_ENDED) {
    // Everything the device filled is in: Stop says why it ended.
    outcome.Ended = Stop();
  } else {
    // Any other status only means that no buffer is ready yet: time for
    // the run record's news.
    outcome.Interval = PollInterval();
    if (FRunRecord.Due()) ServeRunRecord();
  }
  return outcome;
}

std::chrono::microseconds TAcquisitionSession::PollInterval() {
  const auto elapsed = std::chrono::steady_clock::now() - FPollStart;
  if (elapsed < kRateKnownAfter || FBytesProcessed == 0) return kFirstPollInterval;
  // An eighth of the ring's time at the rate seen so far.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double ringSeconds = kRingBytes / (static_cast<double>(FBytesProcessed) / seconds);
  if (ringSeconds < kShortSlicesBelow) TakeShortSlices(true);
  if (ringSeconds < kSpinBelow) return {};
  const auto interval = std::chrono::microseconds(static_cast<std::int64_t>(ringSeconds / 8 * 1e6));
  return std::clamp(interval, kFirstPollInterval, kLongestPollInterval);
}

void TAcquisitionSession::TakeShortSlices(bool shortSlices) {
  if (shortSlices == FShortSlices) return;
  // A kernel that refuses only leaves the thread as it was.
  SetThreadTimeSlice(shortSlices ? std::chrono::nanoseconds(kFastDeviceSlice) : std::chrono::nanoseconds::zero());
  FShortSlices = shortSlices;
}

TSessionOutcome TAcquisitionSession::Stop() {
  FStatusLines.clear();
  AppendStatus("Stopping\x85");
  std::uint32_t ioStatus = 0;
  const std::uint32_t status = Kelvus.ADC_BulkContinuousEnd(FDeviceIndex, &ioStatus);
  const auto ended = std::chrono::system_clock::now();
  if (status != 0) {
    AppendFailure(ErrorLine(status, "ADC_BulkContinuousEnd"));
  } else if (ioStatus != 0) {
    AppendFailure("I/O error " + std::to_string(ioStatus) + " occurred.");
  }
  // A hole in the data is no clean stop, whatever the device says.
  if (FFailedBuffer) AppendFailure("Could not process a buffer: " + ErrorDisplayText(*FFailedBuffer));
  FLastStopClean = status == 0 && ioStatus == 0 && !FFailedBuffer;
  if (FLastStopClean) AppendStatus("Stopped.");
  // The library's last buffer is fetched and dropped, never processed.
  const std::uint8_t* buffer = nullptr;
  std::uint32_t byteCount = 0;
  Kelvus.ADC_GetBuf(FDeviceIndex, &buffer, &byteCount, 0, 0, 0);
  ReleaseLogWriter();
  AppendStatus("Acquired to " + std::to_string(FProcessor.State.LastTimestamp) + "\xB5s.");
  FAcquiring = false;
  TakeShortSlices(false);
  EndRunRecord(ended);
  return TakeOutcome();
}

/// A buffer that could not be processed leaves a hole: the records after it
/// must not follow in the log as if nothing were missing. The acquisition
/// ends as Stop ends it, everything before the hole reaches the file.
TSessionOutcome TAcquisitionSession::EndOnFailedBuffer(const std::exception& error) {
  FFailedBuffer = ExceptionMessage(error);
  const std::exception_ptr cause = std::current_exception();
  TSessionOutcome outcome = Stop();
  outcome.Error = cause;
  return outcome;
}

std::string TAcquisitionSession::LogFileName() const {
  const std::lock_guard lock(FLogFileNameLock);
  return FLogFileName;
}

void TAcquisitionSession::SetLogFileName(const std::string& name) {
  const std::lock_guard lock(FLogFileNameLock);
  FLogFileName = name;
}

void TAcquisitionSession::AppendStatus(std::string line) {
  FStatusLines.push_back(line);
  if (FStatusNotice) FStatusNotice(line);
}

void TAcquisitionSession::AppendFailure(std::string line) {
  FFailureLines.push_back(line);
  AppendStatus(std::move(line));
}

TSessionOutcome TAcquisitionSession::TakeOutcome(std::exception_ptr error) {
  TSessionOutcome outcome{std::move(FStatusLines), std::move(error)};
  FStatusLines.clear();
  return outcome;
}

void TAcquisitionSession::CreateLogWriter(const std::string& fileName, const TStartRequest& request) {
  DropLogWriter();
  RefuseMixedSeries(fileName, request);
  std::optional<TCreatedLogFile> created = TCreatedLogFile::BeforeOpening(fileName);
  std::unique_ptr<TLogThread> writer;
  try {
    {
      const std::lock_guard lock(FLogFailureLock);
      FLogFailure.reset();
    }
    // The failure's words go into the run record too.
    auto failed = [this, told = FLogFailed](const TLogFailure& failure) {
      {
        const std::lock_guard lock(FLogFailureLock);
        FLogFailure = failure.Cause.empty() ? failure.Message : failure.Message + ": " + failure.Cause;
      }
      if (told) told(failure);
    };
    writer = std::make_unique<TLogThread>(fileName, LogSplit(fileName, request), std::move(failed));
  } catch (const EFCreateError& error) {
    FLogCreateCause = error.Cause();
    throw;
  }
  if (created && !created->Opened()) created.reset();
  FCreatedLogFile = std::move(created);
  writer->Add(FLogHeader);
  FLogWriter = std::move(writer);
  FProcessor.State.LogThread = FLogWriter.get();
}

/// A split log must not seem to continue the files of another: with the
/// same repeatable stream they would read as one run.
void TAcquisitionSession::RefuseMixedSeries(const std::string& fileName, const TStartRequest& request) const {
  if (!Splits(request) || request.Log == TLogKind::Timestamped) return;
  const std::string existing = ExistingSeriesFile(fileName);
  if (!existing.empty()) {
    throw EFCreateError("Cannot create file " + fileName + ": " + existing +
                        " exists, and the files of this split log would mix with it");
  }
}

TLogSplit TAcquisitionSession::LogSplit(const std::string& fileName, const TStartRequest& request) {
  if (!Splits(request)) return {};
  TLogSplit split;
  split.Size = request.SplitSize;
  split.Time = request.SplitTime;
  split.Header = FLogHeader;
  split.Opened = [this, opened = FLogOpened](const std::string& name) {
    SetLogFileName(name);
    FRunRecord.FileOpened(name);
    if (opened) opened(name);
  };
  if (request.Log == TLogKind::Timestamped) {
    split.NameOf = FreeTimestampedLogFileNameNow;
  } else {
    split.NameOf = [fileName](int number) { return NumberedLogFileName(fileName, number); };
  }
  return split;
}

void TAcquisitionSession::PrepareLogging() {
  if (!FLogWriter) return;
  // Before the device starts: the first buffer would otherwise wait for the
  // CSV tables for longer than the device's ring lasts at high rates.
  try {
    FProcessor.PrepareForLogging(kRingBytes / kRingBuffers);
  } catch (...) {
    AbandonLogWriter();
    throw;
  }
}

void TAcquisitionSession::DropLogWriter() {
  FProcessor.State.LogThread = nullptr;
  FLogWriter.reset();
}

void TAcquisitionSession::AbandonLogWriter() {
  DropLogWriter();
  if (FCreatedLogFile) FCreatedLogFile->RemoveIfOnly(FLogHeader);
  FCreatedLogFile.reset();
}

void TAcquisitionSession::ReleaseLogWriter() {
  FLastLogComplete = true;
  if (!FLogWriter) return;
  FLogWriter->Finish();  // blocks until everything queued is written and the file closed
  FLastLogComplete = !FLogWriter->EndedOnError();
  const std::lock_guard lock(FLogFailureLock);
  FLogEnd = FLastLogComplete ? TRunLogEnd::Complete : FLogFailure ? TRunLogEnd::Failed : TRunLogEnd::Abandoned;
  FStoppedLogBytes = FLogWriter->BytesWritten();
  DropLogWriter();
}

void TAcquisitionSession::BeginRunRecord(const TStartRequest& request, const std::string& fileName,
                                         std::chrono::system_clock::time_point started) {
  if (!FRunRecordWanted || fileName.empty() || !IsRegularLogFile(fileName)) return;
  TRunRecord record;
  record.ProgramVersion = ProgramVersion();
  record.StartWallClock = IsoLocalTime(started);
  if (FDescribeDevice) record.Device = FDescribeDevice(request.DeviceIndex);
  record.Device.Index = request.DeviceIndex;
  record.Ranges = request.Ranges;
  record.Utf8Log = FLogHeader == CsvHeaderUtf8;
  record.Files.push_back({fileName, std::nullopt});
  FRunRecord.Begin(std::move(record));
}

void TAcquisitionSession::ServeRunRecord() { ReportRunRecordFailure(FRunRecord.Serve()); }

/// The final record: what the log's files hold, read back from them, and
/// how the run ended. Waits for the record to be written.
void TAcquisitionSession::EndRunRecord(std::chrono::system_clock::time_point ended) {
  if (!FRunRecord.Running()) return;
  const std::vector<std::string> files = FRunRecord.FileNames();
  std::vector<std::uint64_t> fileRecords;
  TRunEnd end = RunEnd(ended, files, fileRecords);
  const std::optional<std::uint32_t> first = FirstLogTimestamp(files.front(), FLogHeader.size());
  ReportRunRecordFailure(FRunRecord.End(std::move(end), first, fileRecords));
}

TRunEnd TAcquisitionSession::RunEnd(std::chrono::system_clock::time_point ended, const std::vector<std::string>& files,
                                    std::vector<std::uint64_t>& fileRecords) const {
  TRunEnd end;
  end.WallClock = IsoLocalTime(ended);
  if (FLastStopClean) end.Status.push_back("Stopped.");
  for (const std::string& line : FFailureLines) {
    if (!FLastStopClean &&
        std::find(FRunRecordFailures.begin(), FRunRecordFailures.end(), line) == FRunRecordFailures.end())
      end.Status.push_back(line);
  }
  end.Log = FLogEnd;
  if (FLogEnd == TRunLogEnd::Failed) {
    const std::lock_guard lock(FLogFailureLock);
    end.LogFailure = FLogFailure;
  }
  if (FLogEnd == TRunLogEnd::Abandoned) end.AbandonedBytes = AbandonedLogBytes();
  const auto headerLines = static_cast<std::uint64_t>(std::count(FLogHeader.begin(), FLogHeader.end(), '\n'));
  if (files.size() == 1 && FLogEnd == TRunLogEnd::Complete && !FFailedBuffer) {
    // Every record the device delivered is in the one file: no need to read it.
    fileRecords.push_back(RecordsReceived());
  } else {
    for (const std::string& file : files) fileRecords.push_back(CountLogRecords(file, headerLines).value_or(0));
  }
  for (std::size_t i = fileRecords.size(); i-- > 0;) {
    end.Records += fileRecords[i];
    if (!end.LastTimestamp && fileRecords[i] != 0) end.LastTimestamp = LastLogTimestamp(files[i]);
  }
  return end;
}

void TAcquisitionSession::ReportRunRecordFailure(const std::optional<std::string>& line) {
  if (!line) return;
  // Not a failure of the run: the log goes on, and the exit status stays;
  // but a quiet run still tells it.
  FRunRecordFailures.push_back(*line);
  FFailureLines.push_back(*line);
  AppendStatus(*line);
}
