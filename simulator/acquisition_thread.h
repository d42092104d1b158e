#pragma once
// A running acquisition whose buffers a thread of the library's own makes,
// as a device's DMA fills its ring: the program's polls only hand over
// buffers that are already made, at no cost per record.
//
// The thread is started by the constructor, for one acquisition, and is
// stopped (told, then joined) by the destructor: at ADC_BulkContinuousEnd,
// KELVUS_CloseDevice, a changed KELVUS_SIM, and when the library is unloaded.
// It makes one buffer at a time outside the lock, in storage it took from the
// acquisition; everything else it reads or changes is guarded by `FMutex`.
// A poll takes the lock only once the program's next buffer is due, so that a
// program that polls without pause does not keep the thread from the lock.
// The program's calls still come from one thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "simulator/running_acquisition.h"

namespace simulator {

class AcquisitionThread : public RunningAcquisition {
 public:
  static constexpr const char* kThreadName = "kelvus device";

  explicit AcquisitionThread(Acquisition acquisition);
  ~AcquisitionThread() override;
  AcquisitionThread(const AcquisitionThread&) = delete;
  AcquisitionThread& operator=(const AcquisitionThread&) = delete;

  /// Under `rate max`, waits until the thread has made the buffer.
  std::span<const std::uint8_t> Poll(std::int64_t nowNs) override;
  void ClearFilled(std::int64_t nowNs) override;
  /// kNoResources when the thread could not go on making buffers.
  std::uint32_t Problem(std::int64_t nowNs) override;
  /// Also once the thread could not go on and its made buffers are taken.
  bool Ended(std::int64_t nowNs) override;

 private:
  void Run() noexcept;
  void MakeBuffers();
  /// Sleeps until the next buffer is to be made, the program has taken or
  /// cleared buffers, or the thread is told to stop.
  void WaitForWork(std::unique_lock<std::mutex>& lock);
  void WakeDevice();
  /// Tells polls when the next buffer is due; called with the lock held.
  void PublishNextDue();

  std::mutex FMutex;                    // guards everything below but FThread
  std::condition_variable FDeviceWake;  // the thread waits here
  std::condition_variable FBufferMade;  // a poll under `rate max` waits here
  Acquisition FAcquisition;
  bool FStop = false;
  bool FDeviceWaitsForProgram = false;  // waiting with no instant to wake at
  bool FProgramWaits = false;
  bool FFailed = false;                  // out of memory: no more buffers
  std::atomic<std::int64_t> FNextDueNs;  // written under the lock, read without
  std::thread FThread;                   // last: starts once the rest exists
};

std::unique_ptr<RunningAcquisition> RunOnOwnThread(Acquisition acquisition);

}  // namespace simulator
