#pragma once
// A run of the command line without the window (--headless): the options,
// the stored ranges and the device list make the start request; the
// acquisition session runs it, its status lines go to standard output, and
// it stops after --seconds, at a stop signal, or when it ends by itself.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/acquisition_session.h"
#include "core/envelope.h"
#include "device/device_selection.h"
#include "ui/command_line.h"
#include "ui/run_service.h"

class TProgressLine;
class TStopSignals;

/// The device list's entries, one UTF-8 line each (--list-devices).
std::string DeviceListText(const std::vector<TDeviceEntry>& devices);

class THeadlessRun {
 public:
  /// line must outlive the run.
  explicit THeadlessRun(const TCommandLine& line);
  ~THeadlessRun();
  THeadlessRun(const THeadlessRun&) = delete;
  THeadlessRun& operator=(const THeadlessRun&) = delete;

  /// Restores the stored ranges and scans the devices, then checks every
  /// device and range the command line names. A usage error (UTF-8) when
  /// one names nothing listed; then nothing is stored. Otherwise stores the
  /// ranges when it names one (the other channel's as restored) and makes
  /// the start request.
  std::optional<std::string> Prepare();

  /// After Prepare(): starts; when that fails, kExitStartFailed. Otherwise
  /// acquires until line.Seconds have passed, a stop signal came or the
  /// acquisition ended by itself, then stops, and ends with kExitStopped
  /// when Stop reported "Stopped." and the log file got everything, else
  /// kExitStopError. Either way, when a second SIGINT abandoned what the log
  /// writer still held, standard error says how many bytes, and the status
  /// is kExitStopError. Unless line.Quiet, every status line goes to
  /// standard output (UTF-8) as the session reports it, a write per line;
  /// a line that cannot be written (a closed pipe) is dropped. With
  /// line.Quiet the failures among them go to standard error at the end.
  /// With line.Serve, the run is served from before Start to after Stop
  /// (an address that cannot be served: kExitStartFailed, before Start).
  int Run(TStopSignals& stopSignals);

  /// The request Prepare() made.
  const TStartRequest& Request() const { return FRequest; }
  const TAcquisitionSession& Session() const { return FSession; }

 private:
  /// --serve: listens, and the session's records fill an envelope for the
  /// page. Throws as TRunService does.
  void Serve();
  void Publish();
  void SetUpReports(TProgressLine* progress);
  bool Start();
  void Acquire(TProgressLine* progress);
  /// Waits until `until` or a stop request; whether one came.
  bool WaitForStop(std::chrono::steady_clock::time_point until);
  void RequestStop();
  bool StopRequested();

  const TCommandLine& FLine;
  TStartRequest FRequest;
  /// The device list Prepare() scanned, which the run record describes.
  std::vector<TDeviceEntry> FDevices;
  TAcquisitionSession FSession;
  std::mutex FStopLock;  // guards FStopRequested
  std::condition_variable FStopChanged;
  bool FStopRequested = false;
  /// With --serve; they go before the session does.
  std::unique_ptr<TEnvelope> FServedEnvelope;
  std::unique_ptr<TRunService> FService;
};
