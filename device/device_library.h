#pragma once
// The table through which the program calls the device library: filled from
// the linked libkelvus.so, and replaced by tests with functions of their own.

#include "device/kelvus.h"

/// The eight functions, named as the library names them.
struct TDeviceLibrary {
  decltype(&::GetDevices) GetDevices;
  decltype(&::QueryDeviceInfo) QueryDeviceInfo;
  decltype(&::KELVUS_CloseDevice) KELVUS_CloseDevice;
  decltype(&::ADC_SetConfig) ADC_SetConfig;
  decltype(&::KELVUS_ClearFIFO) KELVUS_ClearFIFO;
  decltype(&::ADC_BulkContinuousCallbackStart) ADC_BulkContinuousCallbackStart;
  decltype(&::ADC_GetBuf) ADC_GetBuf;
  decltype(&::ADC_BulkContinuousEnd) ADC_BulkContinuousEnd;
};

/// The linked library's functions.
const TDeviceLibrary& LinkedDeviceLibrary();

/// What the program calls; the linked library's functions unless a test has
/// put others in place (and puts them back). Main thread only.
extern TDeviceLibrary Kelvus;
