#pragma once
// The program's table of the device library with the five calls of an
// acquisition recorded on their way to libkelvus.so (the simulator).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "device/device_library.h"

namespace {

/// One record whose timestamp (67108863 µs) no test acquisition reaches.
constexpr std::uint8_t kStrayRecord[8] = {0x34, 0x12, 0x78, 0x56, 0xE0, 0xFF, 0xFF, 0x7F};

struct TLibraryRecording {
  std::vector<std::string> calls;
  /// Runs inside ADC_SetConfig, before the library does.
  std::function<void()> onSetConfig;
  /// After ADC_BulkContinuousEnd, ADC_GetBuf hands over kStrayRecord.
  bool strayBufferAfterEnd = false;
  bool ended = false;
};

TLibraryRecording library;

std::string Args(std::initializer_list<long long> values) {
  std::string text;
  for (long long value : values) text += " " + std::to_string(value);
  return text;
}

uint32_t RecordedSetConfig(int32_t index, const uint8_t* config, uint32_t* size) {
  library.calls.push_back("ADC_SetConfig" + Args({index, config[0], config[1], *size}));
  if (library.onSetConfig) library.onSetConfig();
  return LinkedDeviceLibrary().ADC_SetConfig(index, config, size);
}

uint32_t RecordedClearFIFO(int32_t index, uint32_t reserved) {
  library.calls.push_back("KELVUS_ClearFIFO" + Args({index, reserved}));
  return LinkedDeviceLibrary().KELVUS_ClearFIFO(index, reserved);
}

uint32_t RecordedCallbackStart(int32_t index, uint32_t ringBytes, uint32_t bufferCount, uint32_t reserved,
                               void* callback) {
  library.calls.push_back("ADC_BulkContinuousCallbackStart" + Args({index, ringBytes, bufferCount, reserved}) +
                          (callback ? " callback" : " null"));
  library.ended = false;
  return LinkedDeviceLibrary().ADC_BulkContinuousCallbackStart(index, ringBytes, bufferCount, reserved, callback);
}

uint32_t RecordedGetBuf(int32_t index, const uint8_t** buffer, uint32_t* byteCount, uint32_t reserved1,
                        uint32_t reserved2, uint32_t reserved3) {
  library.calls.push_back("ADC_GetBuf" + Args({index, reserved1, reserved2, reserved3}));
  if (library.strayBufferAfterEnd && library.ended) {
    *buffer = kStrayRecord;
    *byteCount = sizeof kStrayRecord;
    return 0;
  }
  return LinkedDeviceLibrary().ADC_GetBuf(index, buffer, byteCount, reserved1, reserved2, reserved3);
}

uint32_t RecordedContinuousEnd(int32_t index, uint32_t* ioStatus) {
  library.calls.push_back("ADC_BulkContinuousEnd" + Args({index, *ioStatus}));
  library.ended = true;
  return LinkedDeviceLibrary().ADC_BulkContinuousEnd(index, ioStatus);
}

/// The program's table of the library, with the acquisition's five calls recorded.
TDeviceLibrary RecordingLibrary() {
  TDeviceLibrary recording = LinkedDeviceLibrary();
  recording.ADC_SetConfig = &RecordedSetConfig;
  recording.KELVUS_ClearFIFO = &RecordedClearFIFO;
  recording.ADC_BulkContinuousCallbackStart = &RecordedCallbackStart;
  recording.ADC_GetBuf = &RecordedGetBuf;
  recording.ADC_BulkContinuousEnd = &RecordedContinuousEnd;
  return recording;
}

}  // namespace
