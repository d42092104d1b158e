#pragma once
// TWriteBehind: keeps a file that is written front to back flowing to the
// disk one window at a time. Left to itself, the page cache collects
// gigabytes of a fast log before writing any of it, then throttles the
// writer in bursts, and every fresh cache page costs the machine a page
// fault; written this way, the same few megabytes of cache are reused.
// At low rates a window takes long to fill: a step is then also due half a
// second after the last one, so that bytes written more than a second ago
// are on the disk, whatever the rate, and a crash or power cut loses little.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/os/files.h"

class TWriteBehind {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::uint64_t kWindow = std::uint64_t{8} << 20;
  /// Two steps bring a byte to the disk: one starts its writing, the next
  /// waits for it.
  static constexpr auto kStepInterval = std::chrono::milliseconds(500);

  /// The file now holds the bytes written up to `end`. Once a window's worth
  /// has been written since writing last started, a step is taken (Step()).
  /// False when the system failed; GetLastError() says why.
  bool Written(HANDLE file, std::uint64_t end);
  /// When the next step is due, whether or not a window is full; nullopt
  /// while every byte written is on the disk.
  std::optional<TClock::time_point> Due() const;
  /// Starts the writing of the bytes written since writing last started,
  /// and waits for those started before them (by now mostly on the disk),
  /// then drops them from the cache. False when the system failed.
  bool Step(HANDLE file);

 private:
  std::uint64_t FEnd = 0;       // written: [0, FEnd)
  std::uint64_t FStarted = 0;   // writing started for [0, FStarted)
  std::uint64_t FFinished = 0;  // on the disk and dropped: [0, FFinished)
  TClock::time_point FSteppedAt = TClock::now();
};
