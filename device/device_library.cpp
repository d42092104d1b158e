/*
 * Collects the linked library's functions in a table built on the first call, which Kelvus copies
 * at startup. Replacing Kelvus therefore leaves the linked table intact for putting back.
 */
#include "device/device_library.h"

const TDeviceLibrary& LinkedDeviceLibrary() {
  static const TDeviceLibrary linked{&::GetDevices,    &::QueryDeviceInfo,      &::KELVUS_CloseDevice,
                                     &::ADC_SetConfig, &::KELVUS_ClearFIFO,     &::ADC_BulkContinuousCallbackStart,
                                     &::ADC_GetBuf,    &::ADC_BulkContinuousEnd};
  return linked;
}

TDeviceLibrary Kelvus = LinkedDeviceLibrary();
