#pragma once
// The simulator's status numbers. Each one is listed in README.md.

#include <cstdint>

namespace simulator {

inline constexpr std::uint32_t kOk = 0;
/// No device at that index (also -1 and indexes above 31).
inline constexpr std::uint32_t kNoDevice = 1;
/// A null address where one is needed, a configuration size other than 2,
/// a ring of no buffers, or a callback (the simulator has none).
inline constexpr std::uint32_t kInvalidArgument = 2;
/// ADC_GetBuf or ADC_BulkContinuousEnd without a running acquisition.
inline constexpr std::uint32_t kNotRunning = 3;
/// ADC_BulkContinuousCallbackStart or ADC_SetConfig while acquiring.
inline constexpr std::uint32_t kAlreadyRunning = 4;
/// KELVUS_SIM is malformed: every call fails with this.
inline constexpr std::uint32_t kBadConfiguration = 5;
/// The replay file could not be read when the acquisition was started.
inline constexpr std::uint32_t kReplayUnreadable = 6;
/// I/O status of an acquisition whose ring overran.
inline constexpr std::uint32_t kOverrun = 7;
/// The simulator could not get the memory or the thread a call needed (also
/// as I/O status, when its thread could not go on making buffers).
inline constexpr std::uint32_t kNoResources = 8;
/// ADC_GetBuf: the acquisition has ended by itself (its ring overran, its
/// stream is used up, its thread could not go on) and every buffer filled
/// before that has been handed over. ADC_BulkContinuousEnd tells why.
inline constexpr std::uint32_t kAcquisitionEnded = 11;

}  // namespace simulator
