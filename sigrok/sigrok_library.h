#pragma once
// The library's eight functions for one value of KELVUS_SIGROK. Called from
// the program's one thread; every call but GetBuf and ClearFIFO runs on the
// library thread and is waited for. GetBuf and ClearFIFO touch the ring only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sigrok/library_thread.h"
#include "sigrok/record_ring.h"
#include "sigrok/sigrok_backend.h"

namespace sigrok {

class TSigrokLibrary {
 public:
  /// A library configured by `value` (null: unset). A malformed value is
  /// reported on standard error, and then every call fails.
  explicit TSigrokLibrary(const char* value);
  ~TSigrokLibrary();
  TSigrokLibrary(const TSigrokLibrary&) = delete;
  TSigrokLibrary& operator=(const TSigrokLibrary&) = delete;

  std::uint32_t GetDevices();
  std::uint32_t QueryDeviceInfo(std::int32_t index, std::uint32_t* productId, std::int32_t* nameLength, char* name);
  std::uint32_t CloseDevice(std::int32_t index);
  std::uint32_t SetConfig(std::int32_t index, const std::uint8_t* config, const std::uint32_t* size);
  std::uint32_t ClearFIFO(std::int32_t index);
  std::uint32_t Start(std::int32_t index, std::uint32_t bufferCount, const void* callback);
  std::uint32_t GetBuf(std::int32_t index, const std::uint8_t** buffer, std::uint32_t* byteCount);
  std::uint32_t End(std::int32_t index, std::uint32_t* ioStatus);

 private:
  /// `call`'s status on the library thread, or the status that a
  /// malformed configuration or an index with no device gives.
  template <class Call>
  std::uint32_t OnThread(std::int32_t index, Call call);
  bool Known(std::int32_t index) const;

  std::unique_ptr<TLibraryThread> FThread;              // none when malformed
  std::unique_ptr<TSigrokBackend> FBackend;             // made and destroyed on FThread
  std::uint32_t FDeviceMask = 0;                        // as the last GetDevices found
  std::array<std::shared_ptr<TRecordRing>, 32> FRings;  // of running acquisitions
};

}  // namespace sigrok
