#pragma once
// A sigrok session file read back through libsigrok's own session loader,
// as PulseView reads one.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TSessionSamples {
  std::uint64_t Rate = 0;
  std::array<std::string, 2> Channels;
  std::array<std::vector<float>, 2> Volts;
};

/// Loads `path` with sr_session_load and runs the session, collecting the
/// analog samples of both channels; throws std::runtime_error when
/// libsigrok refuses the file.
TSessionSamples ReadSessionFile(const std::string& path);
