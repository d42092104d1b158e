#include "acquisition/acquisition_control.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "acquisition/log_file_name.h"
#include "core/envelope.h"
#include "core/range_codes.h"
#include "device/device_library.h"
#include "platform/framework/application.h"
#include "platform/framework/error_display.h"
#include "platform/framework/exceptions.h"
#include "platform/os/time.h"

namespace {

// The device's ring: 0x100000 bytes in 64 buffers; no callback.
constexpr std::uint32_t kRingBytes = 0x100000;
constexpr std::uint32_t kRingBuffers = 64;
/// How long the loop sleeps when a poll found no buffer. The device cannot
/// wake the loop, so this bounds how late a buffer is fetched: at the
/// simulator's top rate (32 M records/s) the ring lasts 4 ms, and each poll
/// that finds a buffer polls again at once until the ring is empty. Once the
/// device's rate is known, the sleep grows to an eighth of the time its ring
/// lasts, up to a third of a 30 Hz frame: a slow device wakes the program
/// 100 times a second instead of 1000. A device whose ring lasts less than
/// kSpinBelow is polled without sleeping: on a virtual machine a sleeping
/// processor may take longer than its ring lasts to come back (measured:
/// 30 s at 10 M records/s overran after 4-11 s when sleeping 1.6 ms).
constexpr std::chrono::microseconds kPollInterval{1000};
constexpr std::chrono::microseconds kLongestPollInterval{10000};
constexpr std::chrono::milliseconds kRateKnownAfter{100};
constexpr double kSpinBelow = 0.1;  // seconds of ring

std::string ErrorLine(std::uint32_t status, const char* function) {
  return "Error " + std::to_string(status) + " from " + function + ".";
}

}  // namespace

TAcquisitionControl::TAcquisitionControl(const TAcquisitionControls& controls) : FControls(controls) {}

TAcquisitionControl::~TAcquisitionControl() {
  if (FAcquiring) StopButtonClick(nullptr);
}

void TAcquisitionControl::StartButtonClick(TObject* Sender) {
  FFailureLines.clear();
  FFailedBuffer.reset();
  FLogCreateCause.clear();
  AppendStatus("Starting\x85");
  FStoppedLogBytes.reset();
  const std::string fileName = ChooseLogFileName();
  SetLogFileName(fileName);
  if (fileName.empty()) {
    DropLogWriter();
  } else {
    CreateLogWriter(fileName);  // EFCreateError ends Start here
  }
  TSampleState& state = FProcessor.State;
  state.RangeCodes[0] = static_cast<RangeCode>(FControls.AD0RangeRadios.ItemIndex());
  state.RangeCodes[1] = static_cast<RangeCode>(FControls.AD1RangeRadios.ItemIndex());
  std::uint32_t configSize = sizeof(state.RangeCodes);
  std::uint32_t status = Kelvus.ADC_SetConfig(FControls.DeviceIndex, state.RangeCodes, &configSize);
  if (status != 0) {
    AppendFailure(ErrorLine(status, "ADC_SetConfig"));
    ReleaseFailedStartWriter();
    return;
  }
  Kelvus.KELVUS_ClearFIFO(FControls.DeviceIndex, 0);  // its status tells nothing Start could act on
  state.Leftover.clear();
  state.LastTimestamp = 0;
  FBytesProcessed = 0;
  PrepareLogging();
  status = Kelvus.ADC_BulkContinuousCallbackStart(FControls.DeviceIndex, kRingBytes, kRingBuffers, 0, nullptr);
  if (status != 0) {
    AppendFailure(ErrorLine(status, "ADC_BulkContinuousCallbackStart"));
    ReleaseFailedStartWriter();
    return;
  }
  // Only a Start that succeeded clears the chart: a failed one keeps the last view.
  if (state.Envelope != nullptr) state.Envelope->Restart();
  Application->OnIdle = [this](TObject* sender, bool& done) { AppIdle(sender, done); };
  Application->IdlePollInterval = kPollInterval;
  FPollStart = std::chrono::steady_clock::now();
  AppendStatus("Started.");
  SetAcquiringState(true);
}

void TAcquisitionControl::AppIdle(TObject* Sender, bool& Done) {
  const std::uint8_t* buffer = nullptr;
  std::uint32_t byteCount = 0;
  FCaughtUp = true;
  if (Kelvus.ADC_GetBuf(FControls.DeviceIndex, &buffer, &byteCount, 0, 0, 0) == 0 && buffer != nullptr) {
    // More may be waiting: poll again as soon as no message waits.
    Done = false;
    FCaughtUp = false;
    FBytesProcessed += byteCount;
    try {
      FProcessor.ProcessBlock(buffer, byteCount);
    } catch (const std::exception& error) {
      EndOnFailedBuffer(error);
      throw;  // for the application's error display
    }
  } else if (const auto interval = PollInterval(); interval.count() == 0) {
    Done = false;  // a fast device: poll again at once
  } else {
    Application->IdlePollInterval = interval;
  }
  // Otherwise Done stays true: the loop sleeps until a message, or for the
  // poll interval, instead of spinning on an empty ring.
}

std::chrono::microseconds TAcquisitionControl::PollInterval() const {
  const auto elapsed = std::chrono::steady_clock::now() - FPollStart;
  if (elapsed < kRateKnownAfter || FBytesProcessed == 0) return kPollInterval;
  // An eighth of the ring's time at the rate seen so far.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double ringSeconds = kRingBytes / (static_cast<double>(FBytesProcessed) / seconds);
  if (ringSeconds < kSpinBelow) return {};
  const auto interval = std::chrono::microseconds(static_cast<std::int64_t>(ringSeconds / 8 * 1e6));
  return std::clamp(interval, kPollInterval, kLongestPollInterval);
}

void TAcquisitionControl::StopButtonClick(TObject* Sender) {
  // First: from here on no buffer is processed.
  if (Application != nullptr) {
    Application->OnIdle = nullptr;
    Application->IdlePollInterval = {};
  }
  AppendStatus("Stopping\x85");
  std::uint32_t ioStatus = 0;
  const std::uint32_t status = Kelvus.ADC_BulkContinuousEnd(FControls.DeviceIndex, &ioStatus);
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
  Kelvus.ADC_GetBuf(FControls.DeviceIndex, &buffer, &byteCount, 0, 0, 0);
  ReleaseLogWriter();
  AppendStatus("Acquired to " + std::to_string(FProcessor.State.LastTimestamp) + "\xB5s.");
  SetAcquiringState(false);
}

std::string TAcquisitionControl::LogFileName() const {
  const std::lock_guard lock(FLogFileNameLock);
  return FLogFileName;
}

void TAcquisitionControl::SetLogFileName(const std::string& name) {
  const std::lock_guard lock(FLogFileNameLock);
  FLogFileName = name;
}

std::uint64_t TAcquisitionControl::LogBytesWritten() const { return FLogWriter ? FLogWriter->BytesWritten() : 0; }

void TAcquisitionControl::FormClose(TObject* Sender) {
  if (FAcquiring) StopButtonClick(Sender);
}

void TAcquisitionControl::AppendStatus(std::string line) { FControls.LogMemo.Lines().Add(std::move(line)); }

void TAcquisitionControl::AppendFailure(std::string line) {
  FFailureLines.push_back(line);
  AppendStatus(std::move(line));
}

/// A buffer that could not be processed leaves a hole: the records after it
/// must not follow in the log as if nothing were missing. The acquisition
/// ends as Stop ends it, everything before the hole reaches the file.
void TAcquisitionControl::EndOnFailedBuffer(const std::exception& error) {
  FFailedBuffer = ExceptionMessage(error);
  StopButtonClick(nullptr);
  if (OnEnded) OnEnded();
}

namespace {

/// File `number` of a timestamped log opened now.
std::string FreeTimestampedLogFileNameNow(int number) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return FreeTimestampedLogFileName(now, number);
}

}  // namespace

std::string TAcquisitionControl::ChooseLogFileName() const {
  if (FControls.TimestampRadio.Checked()) {
    return FreeTimestampedLogFileNameNow(1);
  }
  if (FControls.GivenNameRadio.Checked()) return FControls.GivenNameEdit.Text();
  return {};
}

void TAcquisitionControl::CreateLogWriter(const std::string& fileName) {
  DropLogWriter();
  RefuseMixedSeries(fileName);
  std::unique_ptr<TLogThread> writer;
  try {
    writer = std::make_unique<TLogThread>(fileName, LogSplit(fileName), FLogFailed);
  } catch (const EFCreateError& error) {
    FLogCreateCause = error.Cause();
    throw;
  }
  writer->Add(FLogHeader);
  FLogWriter = std::move(writer);
  FProcessor.State.LogThread = FLogWriter.get();
}

/// A split log must not seem to continue the files of another: with the
/// same repeatable stream they would read as one run.
void TAcquisitionControl::RefuseMixedSeries(const std::string& fileName) const {
  if (!FSplit.Splits() || FControls.TimestampRadio.Checked()) return;
  const std::string existing = ExistingSeriesFile(fileName);
  if (!existing.empty()) {
    throw EFCreateError("Cannot create file " + fileName + ": " + existing +
                        " exists, and the files of this split log would mix with it");
  }
}

void TAcquisitionControl::SetLogSplit(std::optional<std::uint64_t> size, std::optional<std::chrono::milliseconds> time,
                                      std::function<void(const std::string&)> opened) {
  FSplit.Size = size;
  FSplit.Time = time;
  FSplit.Opened = std::move(opened);
}

TLogSplit TAcquisitionControl::LogSplit(const std::string& fileName) {
  if (!FSplit.Splits()) return {};
  TLogSplit split = FSplit;
  split.Header = FLogHeader;
  split.Opened = [this, opened = FSplit.Opened](const std::string& name) {
    SetLogFileName(name);
    if (opened) opened(name);
  };
  if (FControls.TimestampRadio.Checked()) {
    split.NameOf = FreeTimestampedLogFileNameNow;
  } else {
    split.NameOf = [fileName](int number) { return NumberedLogFileName(fileName, number); };
  }
  return split;
}

void TAcquisitionControl::PrepareLogging() {
  if (!FLogWriter) return;
  // Before the device starts: the first buffer would otherwise wait for the
  // CSV tables for longer than the device's ring lasts at high rates.
  try {
    FProcessor.PrepareForLogging(kRingBytes / kRingBuffers);
  } catch (...) {
    ReleaseFailedStartWriter();
    throw;
  }
}

void TAcquisitionControl::ReleaseFailedStartWriter() {
  // Its file keeps the header; the writer's thread and file handle go now
  // rather than lingering into the next Start.
  DropLogWriter();
}

void TAcquisitionControl::DropLogWriter() {
  FProcessor.State.LogThread = nullptr;
  FLogWriter.reset();
}

void TAcquisitionControl::ReleaseLogWriter() {
  FLastLogComplete = true;
  if (!FLogWriter) return;
  FLogWriter->Finish();  // blocks until everything queued is written and the file closed
  FLastLogComplete = !FLogWriter->EndedOnError();
  FStoppedLogBytes = FLogWriter->BytesWritten();
  DropLogWriter();
}

void TAcquisitionControl::SetAcquiringState(bool acquiring) {
  FAcquiring = acquiring;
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

void SetGroupEnabled(TWinControl& Container, bool Value) {
  Container.SetEnabled(Value);
  for (int i = 0; i < Container.ControlCount(); ++i) Container.Controls(i)->SetEnabled(Value);
}
