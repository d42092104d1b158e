#include "simulator/acquisition_thread.h"

#include <pthread.h>

#include <chrono>
#include <limits>

#include "simulator/status.h"

namespace simulator {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The machine may keep the thread from running for a while: its stream then
// pauses, rather than filling the ring all at once when it runs again.
Acquisition Pausing(Acquisition acquisition) {
  acquisition.PauseWhenMadeLate();
  return acquisition;
}

}  // namespace

AcquisitionThread::AcquisitionThread(Acquisition acquisition)
    : FAcquisition(Pausing(std::move(acquisition))), FNextDueNs(FAcquisition.NextDueNs()), FThread([this] { Run(); }) {
  pthread_setname_np(FThread.native_handle(), kThreadName);  // as top and debuggers show it
}

AcquisitionThread::~AcquisitionThread() {
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  FDeviceWake.notify_one();
  FThread.join();
}

void AcquisitionThread::Run() noexcept {
  try {
    MakeBuffers();
  } catch (...) {  // storage for a buffer could not be had
    const std::lock_guard lock(FMutex);
    FFailed = true;
    FBufferMade.notify_one();
  }
}

void AcquisitionThread::MakeBuffers() {
  std::unique_lock lock(FMutex);
  while (!FStop) {
    std::optional<Acquisition::Fill> fill = FAcquisition.NextFill(NowNs());
    PublishNextDue();  // a buffer made late pauses the stream
    if (!fill) {
      WaitForWork(lock);
      continue;
    }
    lock.unlock();
    FAcquisition.Make(*fill);
    lock.lock();
    FAcquisition.Commit(std::move(*fill));
    if (FProgramWaits) FBufferMade.notify_one();
  }
}

void AcquisitionThread::WaitForWork(std::unique_lock<std::mutex>& lock) {
  if (const std::optional<std::int64_t> at = FAcquisition.NextFillNs()) {
    FDeviceWake.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(*at)));
  } else {
    FDeviceWaitsForProgram = true;
    FDeviceWake.wait(lock);
    FDeviceWaitsForProgram = false;
  }
}

void AcquisitionThread::WakeDevice() {
  if (FDeviceWaitsForProgram) FDeviceWake.notify_one();
}

void AcquisitionThread::PublishNextDue() { FNextDueNs.store(FAcquisition.NextDueNs(), std::memory_order_relaxed); }

std::span<const std::uint8_t> AcquisitionThread::Poll(std::int64_t nowNs) {
  if (nowNs < FNextDueNs.load(std::memory_order_relaxed)) return {};  // nothing is due yet
  std::unique_lock lock(FMutex);
  std::span<const std::uint8_t> bytes = FAcquisition.Poll(nowNs);
  while (bytes.empty() && FAcquisition.Awaited() && !FFailed) {
    FProgramWaits = true;
    WakeDevice();
    FBufferMade.wait(lock);
    FProgramWaits = false;
    bytes = FAcquisition.Poll(nowNs);
  }
  if (!bytes.empty()) WakeDevice();  // a buffer taken leaves room for another
  PublishNextDue();
  return bytes;
}

void AcquisitionThread::ClearFilled(std::int64_t nowNs) {
  const std::lock_guard lock(FMutex);
  FAcquisition.ClearFilled(nowNs);
  WakeDevice();
  PublishNextDue();
}

std::uint32_t AcquisitionThread::Problem(std::int64_t nowNs) {
  const std::lock_guard lock(FMutex);
  if (FFailed) return kNoResources;
  return FAcquisition.Overrun(nowNs) ? kOverrun : kOk;
}

bool AcquisitionThread::Ended(std::int64_t nowNs) {
  // Like a poll: no lock before the next buffer is due, unless none will be.
  const std::int64_t next = FNextDueNs.load(std::memory_order_relaxed);
  if (next != std::numeric_limits<std::int64_t>::max() && nowNs < next) return false;
  const std::lock_guard lock(FMutex);
  if (FFailed && !FAcquisition.HoldsMadeBuffers()) return true;
  return FAcquisition.Ended(nowNs);
}

std::unique_ptr<RunningAcquisition> RunOnOwnThread(Acquisition acquisition) {
  return std::make_unique<AcquisitionThread>(std::move(acquisition));
}

}  // namespace simulator
