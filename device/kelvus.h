#pragma once
// The device library's eight functions as this program calls them. The
// program links libkelvus.so dynamically: our simulator by default, or a
// library with the same functions found first on LD_LIBRARY_PATH.
//
// Every integer argument is 32 bits wide. Every function but GetDevices
// returns a status: 0 for success, any other value an error number that
// callers show in unsigned decimal. A device index names one of 32 slots,
// 0 to 31; callers pass -1 when no device is selected.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// ADC_GetBuf's status once the acquisition has ended by itself.
#define KELVUS_ACQUISITION_ENDED 11u

/// Bit i of the result is set when a device is present at index i.
uint32_t GetDevices(void);

/// nameLength holds the buffer's size on entry (256). On status 0 the product
/// ID is written, at most that many name bytes are written, and nameLength
/// holds the name's length in bytes. The last two arguments are null.
uint32_t QueryDeviceInfo(int32_t index, uint32_t* productId, int32_t* nameLength, char* name, void* reserved1,
                         void* reserved2);

/// Harmless for an empty slot; its status is ignored by the device scan.
uint32_t KELVUS_CloseDevice(int32_t index);

/// config points to the two range codes (channel 0 first); size holds 2.
uint32_t ADC_SetConfig(int32_t index, const uint8_t* config, uint32_t* size);

/// Called with 0 as its second argument before each acquisition starts.
uint32_t KELVUS_ClearFIFO(int32_t index, uint32_t reserved);

/// Starts continuous acquisition into a ring of bufferCount buffers; the
/// program passes 0x100000, 64, 0 and null.
uint32_t ADC_BulkContinuousCallbackStart(int32_t index, uint32_t ringBytes, uint32_t bufferCount, uint32_t reserved,
                                         void* callback);

/// On status 0, *buffer is one filled buffer of *byteCount bytes of sample
/// records, or null when none is ready. The library keeps the buffer; it is
/// valid until the next library call. The last three arguments are 0.
/// Status KELVUS_ACQUISITION_ENDED (*buffer null): the acquisition has ended
/// by itself (an overrun, the end of the device's stream) and every buffer
/// filled before that has been handed over; ADC_BulkContinuousEnd's I/O
/// status tells why. Any other non-zero status: no buffer this time.
uint32_t ADC_GetBuf(int32_t index, const uint8_t** buffer, uint32_t* byteCount, uint32_t reserved1, uint32_t reserved2,
                    uint32_t reserved3);

/// Ends the acquisition. On status 0, *ioStatus (0 before the call) holds the
/// acquisition's own outcome: non-zero is a second error number.
uint32_t ADC_BulkContinuousEnd(int32_t index, uint32_t* ioStatus);

#ifdef __cplusplus
}
#endif
