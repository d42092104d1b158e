#include "acquisition/acquisition_session.h"

#include <algorithm>
#include <utility>

#include "acquisition/log_file_name.h"
#include "core/envelope.h"
#include "device/device_library.h"
#include "platform/framework/error_display.h"
#include "platform/framework/exceptions.h"
#include "platform/os/time.h"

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
/// processor may take longer than its ring lasts to come back (measured:
/// 30 s at 10 M records/s overran after 4-11 s when sleeping 1.6 ms).
/// A slow device hands over part-filled buffers, at least every 100 ms: the
/// rate seen is still the rate, and its ring lasts at least 64 of those
/// hand-overs (6.4 s), far beyond the longest wait.
constexpr std::chrono::microseconds kLongestPollInterval{10000};
constexpr std::chrono::milliseconds kRateKnownAfter{100};
constexpr double kSpinBelow = 0.1;  // seconds of ring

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
    // Any other status only means that no buffer is ready yet.
    outcome.Interval = PollInterval();
  }
  return outcome;
}

std::chrono::microseconds TAcquisitionSession::PollInterval() const {
  const auto elapsed = std::chrono::steady_clock::now() - FPollStart;
  if (elapsed < kRateKnownAfter || FBytesProcessed == 0) return kFirstPollInterval;
  // An eighth of the ring's time at the rate seen so far.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double ringSeconds = kRingBytes / (static_cast<double>(FBytesProcessed) / seconds);
  if (ringSeconds < kSpinBelow) return {};
  const auto interval = std::chrono::microseconds(static_cast<std::int64_t>(ringSeconds / 8 * 1e6));
  return std::clamp(interval, kFirstPollInterval, kLongestPollInterval);
}

TSessionOutcome TAcquisitionSession::Stop() {
  FStatusLines.clear();
  AppendStatus("Stopping\x85");
  std::uint32_t ioStatus = 0;
  const std::uint32_t status = Kelvus.ADC_BulkContinuousEnd(FDeviceIndex, &ioStatus);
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
    writer = std::make_unique<TLogThread>(fileName, LogSplit(fileName, request), FLogFailed);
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
  FStoppedLogBytes = FLogWriter->BytesWritten();
  DropLogWriter();
}
