#pragma once
// What the chart shows of a recorded run: the columns of a span of it, each
// channel against an automatic volts scale, and the run's figures (with the
// fault that ended it, if one did).

#include <cstdint>
#include <string>

#include "platform/framework/chart.h"
#include "viewer/log_scan.h"

/// Seconds of device time, as the chart's axis shows them, to ticks.
std::uint64_t SecondsToTicks(double seconds) noexcept;
double TicksToSeconds(std::uint64_t ticks) noexcept;

/// The frame of the ticks from `from` to `to` of what the scan has read, at
/// about `pixels` columns.
TChartFrame RunFrame(const TLogScan& scan, std::uint64_t from, std::uint64_t to, int pixels);
