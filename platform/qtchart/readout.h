#pragma once
// What the cursor reads out over a chart's strips: the device time under it
// and, at the column nearest that time, each channel's lowest and highest
// volts, marked when a record there lay at the end of its range. The live
// chart and the run window read out alike.

#include <QString>

#include "platform/framework/chart.h"

/// "0.012345 s    A/D 0: 1.000 to 2.000 V    A/D 1: 5.000 V (clipped)";
/// only the time while the frame has no columns. Where the frame tells the
/// wall clock, it follows the time: "0.012345 s (2026-12-18 01:55:03.054)".
QString ReadoutText(const TChartFrame& frame, double seconds);
