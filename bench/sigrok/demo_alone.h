#pragma once
// libsigrok's demo driver on its own: two analog channels for a while at a
// rate, every sample counted and dropped. Its ceiling, and its own cost.

#include <cstdint>

struct TDemoAlone {
  std::uint64_t samples = 0;  // per channel
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

TDemoAlone RunDemoAlone(std::uint64_t rate, double seconds);
