#pragma once
// The library's calls over libsigrok, with their status numbers. Created,
// used and destroyed on the library thread only; it owns libsigrok's context
// and, through the running acquisitions, its sessions.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "sigrok/configuration.h"
#include "sigrok/device_scan.h"
#include "sigrok/library_thread.h"
#include "sigrok/record_ring.h"
#include "sigrok/sigrok_acquisition.h"

struct sr_context;

namespace sigrok {

class TSigrokBackend {
 public:
  /// Throws std::runtime_error when libsigrok cannot be set up.
  TSigrokBackend(TConfiguration config, TLibraryThread& thread);
  ~TSigrokBackend();
  TSigrokBackend(const TSigrokBackend&) = delete;
  TSigrokBackend& operator=(const TSigrokBackend&) = delete;

  /// What in the configuration libsigrok does not know (a driver, a key or
  /// a value), or none.
  std::optional<TConfigurationError> Check() const;

  /// The devices' mask; 0 when a channel group setting does not fit a
  /// device found (TakeScanProblem tells which).
  std::uint32_t GetDevices();
  /// What the last GetDevices found at fault, once.
  std::optional<TConfigurationError> TakeScanProblem();
  bool HasDevice(std::int32_t index) const;
  std::uint32_t QueryDeviceInfo(std::int32_t index, std::uint32_t* productId, std::int32_t* nameLength, char* name);
  std::uint32_t CloseDevice(std::int32_t index);
  std::uint32_t SetConfig(std::int32_t index, const std::uint8_t* config, const std::uint32_t* size);
  /// The records go to `ring`.
  std::uint32_t Start(std::int32_t index, std::shared_ptr<TRecordRing> ring);
  std::uint32_t End(std::int32_t index, std::uint32_t* ioStatus);
  /// The rate the device at `index` will stream at (a session file's own).
  std::uint64_t RateOf(std::int32_t index) const;

 private:
  struct TSlot {
    TFoundDevice FDevice;
    std::array<RangeCode, 2> FCodes{};
    bool FOpen = false;
    std::unique_ptr<TSigrokAcquisition> FAcquisition{};
  };

  void CloseAll();
  /// Says once on standard error that a session file's rate is out of range.
  void ReportFileRate(const TFoundDevice& device);
  std::uint32_t OpenAndSetUp(TSlot& slot);
  sr_session* MakeSession(TSlot& slot);

  TConfiguration FConfig;
  TLibraryThread& FThread;
  sr_context* FContext = nullptr;
  std::vector<TSlot> FSlots;
  std::set<sr_dev_driver*> FInitializedDrivers;
  std::optional<TConfigurationError> FScanProblem;
  bool FFileRateReported = false;
};

}  // namespace sigrok
