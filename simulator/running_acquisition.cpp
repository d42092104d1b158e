/*
 * Makes buffers within the caller's own calls: Poll(), Problem() and Ended() first have the
 * acquisition make what is due by `nowNs`, then ask it for the answer.
 */
#include "simulator/running_acquisition.h"

#include "simulator/status.h"

namespace simulator {

std::span<const std::uint8_t> InlineAcquisition::Poll(std::int64_t nowNs) {
  FAcquisition.MakeDue(nowNs);
  return FAcquisition.Poll(nowNs);
}

// No MakeDue() here: the instant goes straight to the acquisition.
void InlineAcquisition::ClearFilled(std::int64_t nowNs) { FAcquisition.ClearFilled(nowNs); }

std::uint32_t InlineAcquisition::Problem(std::int64_t nowNs) {
  FAcquisition.MakeDue(nowNs);
  return FAcquisition.Overrun(nowNs) ? kOverrun : kOk;
}

bool InlineAcquisition::Ended(std::int64_t nowNs) {
  FAcquisition.MakeDue(nowNs);
  return FAcquisition.Ended(nowNs);
}

std::unique_ptr<RunningAcquisition> RunInline(Acquisition acquisition) {
  return std::make_unique<InlineAcquisition>(std::move(acquisition));
}

}  // namespace simulator
