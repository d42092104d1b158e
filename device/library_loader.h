#pragma once
// Choosing the device library at start: the linked one (the simulator, or a
// library first on LD_LIBRARY_PATH), the sigrok library, or a file.

#include <optional>
#include <string>

/// The name that chooses the linked library, and the one of the sigrok library.
inline constexpr const char* kSimulatorLibrary = "simulator";
inline constexpr const char* kSigrokLibrary = "sigrok";

/// Fills Kelvus from the library `choice` names: "simulator", "sigrok"
/// (libkelvus-sigrok.so, found as the program finds libkelvus.so), or a
/// library file. On failure Kelvus is unchanged and the result says why,
/// naming the library (UTF-8). A loaded library stays loaded. Main thread only.
std::optional<std::string> LoadDeviceLibrary(const std::string& choice);
