#pragma once
// What the run record says of the device: its entry in the device list, the
// device library in use and the rate it was set to, from the simulator's
// KELVUS_SIM or the sigrok library's KELVUS_SIGROK, as the library reads them.

#include <cstdint>
#include <vector>

#include "acquisition/run_record.h"
#include "device/device_selection.h"

/// The device at library index `index` of the scan's `devices`.
TRunDevice RunDeviceOf(const std::vector<TDeviceEntry>& devices, std::int32_t index);
