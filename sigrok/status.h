#pragma once
// The sigrok library's status numbers. Each one is listed in README.md.

#include <cstdint>

namespace sigrok {

inline constexpr std::uint32_t kOk = 0;
/// No device at that index (also -1 and indexes above 31).
inline constexpr std::uint32_t kNoDevice = 1;
/// A null address where one is needed, a configuration size other than 2,
/// a ring of no buffers, or a callback (there is none).
inline constexpr std::uint32_t kInvalidArgument = 2;
/// ADC_GetBuf or ADC_BulkContinuousEnd without a running acquisition.
inline constexpr std::uint32_t kNotRunning = 3;
/// ADC_BulkContinuousCallbackStart or ADC_SetConfig while acquiring.
inline constexpr std::uint32_t kAlreadyRunning = 4;
/// KELVUS_SIGROK is malformed: every call fails with this.
inline constexpr std::uint32_t kBadConfiguration = 5;
/// ADC_SetConfig: no window of the device covers a range code.
inline constexpr std::uint32_t kRangeNotCovered = 6;
/// I/O status of an acquisition whose ring overran.
inline constexpr std::uint32_t kOverrun = 7;
/// The memory or the thread a call needed could not be had.
inline constexpr std::uint32_t kNoResources = 8;
/// libsigrok refused to open, set up or start the device.
inline constexpr std::uint32_t kDeviceRefused = 9;
/// I/O status of an acquisition that a device ended by itself (unplugged,
/// a driver error). A session file replayed to its end is a whole run: 0.
inline constexpr std::uint32_t kStreamEnded = 10;
/// ADC_GetBuf: the acquisition has ended by itself (an overrun, the end of
/// its stream, a thread that could not go on) and every record it made has
/// been handed over. ADC_BulkContinuousEnd then gives its I/O status.
inline constexpr std::uint32_t kAcquisitionEnded = 11;
/// ADC_BulkContinuousCallbackStart: the session file's sample rate is
/// outside 1 to 1,000,000,000 per second.
inline constexpr std::uint32_t kFileRateOutOfRange = 12;

}  // namespace sigrok
