#include "simulator/acquisition_thread.h"

#include <pthread.h>

#include <chrono>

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
    : acquisition_(Pausing(std::move(acquisition))),
      nextDueNs_(acquisition_.NextDueNs()),
      thread_([this] { Run(); }) {
  pthread_setname_np(thread_.native_handle(), kThreadName);  // as top and debuggers show it
}

AcquisitionThread::~AcquisitionThread() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  deviceWake_.notify_one();
  thread_.join();
}

void AcquisitionThread::Run() noexcept {
  try {
    MakeBuffers();
  } catch (...) {  // storage for a buffer could not be had
    const std::lock_guard lock(mutex_);
    failed_ = true;
    bufferMade_.notify_one();
  }
}

void AcquisitionThread::MakeBuffers() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    std::optional<Acquisition::Fill> fill = acquisition_.NextFill(NowNs());
    PublishNextDue();  // a buffer made late pauses the stream
    if (!fill) {
      WaitForWork(lock);
      continue;
    }
    lock.unlock();
    acquisition_.Make(*fill);
    lock.lock();
    acquisition_.Commit(std::move(*fill));
    if (programWaits_) bufferMade_.notify_one();
  }
}

void AcquisitionThread::WaitForWork(std::unique_lock<std::mutex>& lock) {
  if (const std::optional<std::int64_t> at = acquisition_.NextFillNs()) {
    deviceWake_.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(*at)));
  } else {
    deviceWaitsForProgram_ = true;
    deviceWake_.wait(lock);
    deviceWaitsForProgram_ = false;
  }
}

void AcquisitionThread::WakeDevice() {
  if (deviceWaitsForProgram_) deviceWake_.notify_one();
}

void AcquisitionThread::PublishNextDue() { nextDueNs_.store(acquisition_.NextDueNs(), std::memory_order_relaxed); }

std::span<const std::uint8_t> AcquisitionThread::Poll(std::int64_t nowNs) {
  if (nowNs < nextDueNs_.load(std::memory_order_relaxed)) return {};  // nothing is due yet
  std::unique_lock lock(mutex_);
  std::span<const std::uint8_t> bytes = acquisition_.Poll(nowNs);
  while (bytes.empty() && acquisition_.Awaited() && !failed_) {
    programWaits_ = true;
    WakeDevice();
    bufferMade_.wait(lock);
    programWaits_ = false;
    bytes = acquisition_.Poll(nowNs);
  }
  if (!bytes.empty()) WakeDevice();  // a buffer taken leaves room for another
  PublishNextDue();
  return bytes;
}

void AcquisitionThread::ClearFilled(std::int64_t nowNs) {
  const std::lock_guard lock(mutex_);
  acquisition_.ClearFilled(nowNs);
  WakeDevice();
  PublishNextDue();
}

std::uint32_t AcquisitionThread::Problem(std::int64_t nowNs) {
  const std::lock_guard lock(mutex_);
  if (failed_) return kNoResources;
  return acquisition_.Overrun(nowNs) ? kOverrun : kOk;
}

std::unique_ptr<RunningAcquisition> RunOnOwnThread(Acquisition acquisition) {
  return std::make_unique<AcquisitionThread>(std::move(acquisition));
}

}  // namespace simulator
