#pragma once
// Finding the attached devices of the supported product and choosing one.

#include <cstdint>

class TComboBox;

/// The device scan: closes all 32 library slots, lists the supported devices
/// present in `combo` ("[index] name(8180)") and selects the first, setting
/// deviceIndex from it (-1 when none is listed).
void ScanDevices(TComboBox& combo, std::int32_t& deviceIndex);

/// Sets deviceIndex from the selected entry of `combo`, -1 when none is selected.
void ApplyDeviceSelection(const TComboBox& combo, std::int32_t& deviceIndex);
