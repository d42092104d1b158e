#pragma once
// A running acquisition as the library's calls see it, whoever makes its
// buffers: the library's own thread (libkelvus.so), or the calls themselves
// (tests of the library's logic, with a clock of their own).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "simulator/acquisition.h"

namespace simulator {

class RunningAcquisition {
 public:
  virtual ~RunningAcquisition() = default;

  /// The oldest filled buffer, or an empty span; valid until the next Poll().
  virtual std::span<const std::uint8_t> Poll(std::int64_t nowNs) = 0;
  /// Drops the filled buffers not yet handed over.
  virtual void ClearFilled(std::int64_t nowNs) = 0;
  /// 0, or the I/O status that the acquisition ends with by `nowNs`.
  virtual std::uint32_t Problem(std::int64_t nowNs) = 0;
  /// Whether the acquisition has ended by itself by `nowNs` and every buffer
  /// filled before has been handed over: no poll will find one again.
  virtual bool Ended(std::int64_t nowNs) = 0;
};

/// Runs an acquisition that has just been started.
using AcquisitionRunner = std::function<std::unique_ptr<RunningAcquisition>(Acquisition)>;

/// Makes the buffers during the calls, as they come due: no thread.
class InlineAcquisition : public RunningAcquisition {
 public:
  explicit InlineAcquisition(Acquisition acquisition) : FAcquisition(std::move(acquisition)) {}

  std::span<const std::uint8_t> Poll(std::int64_t nowNs) override;
  void ClearFilled(std::int64_t nowNs) override;
  std::uint32_t Problem(std::int64_t nowNs) override;
  bool Ended(std::int64_t nowNs) override;

 private:
  Acquisition FAcquisition;
};

std::unique_ptr<RunningAcquisition> RunInline(Acquisition acquisition);

}  // namespace simulator
