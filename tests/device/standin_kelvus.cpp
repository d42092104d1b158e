// A second libkelvus.so with the same eight functions that answers unlike the
// simulator: devices at 3 ("Stand-in") and 6 (reporting a name length of -1).

#include <cstring>

#include "device/kelvus.h"

namespace {
constexpr uint32_t kNotHere = 1000;
}

extern "C" {

uint32_t GetDevices(void) { return (1u << 3) | (1u << 6); }

uint32_t QueryDeviceInfo(int32_t index, uint32_t* productId, int32_t* nameLength, char* name, void*, void*) {
  if (index != 3 && index != 6) return kNotHere;
  *productId = 0x8180;
  if (index == 6) {
    *nameLength = -1;
    return 0;
  }
  std::memcpy(name, "Stand-in", 8);
  *nameLength = 8;
  return 0;
}

uint32_t KELVUS_CloseDevice(int32_t) { return 0; }
uint32_t ADC_SetConfig(int32_t, const uint8_t*, uint32_t*) { return kNotHere; }
uint32_t KELVUS_ClearFIFO(int32_t, uint32_t) { return kNotHere; }
uint32_t ADC_BulkContinuousCallbackStart(int32_t, uint32_t, uint32_t, uint32_t, void*) { return kNotHere; }
uint32_t ADC_GetBuf(int32_t, const uint8_t**, uint32_t*, uint32_t, uint32_t, uint32_t) { return kNotHere; }
uint32_t ADC_BulkContinuousEnd(int32_t, uint32_t*) { return kNotHere; }

}  // extern "C"
