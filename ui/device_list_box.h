#pragma once
// The device list of the main window: a combo box whose entries stand for
// the devices the scan found, kept side by side with them.

#include <cstdint>
#include <vector>

#include "device/device_selection.h"

class TComboBox;

/// Lists `devices` in `combo` and selects the first, setting deviceIndex
/// from it (-1 when none is listed).
void ShowDevices(TComboBox& combo, const std::vector<TDeviceEntry>& devices, std::int32_t& deviceIndex);

/// Sets deviceIndex to the device of the selected entry, -1 when none is selected.
void ApplyDeviceSelection(const TComboBox& combo, const std::vector<TDeviceEntry>& devices, std::int32_t& deviceIndex);
