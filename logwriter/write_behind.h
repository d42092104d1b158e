#pragma once
// TWriteBehind: keeps a file that is written front to back flowing to the
// disk one window at a time. Left to itself, the page cache collects
// gigabytes of a fast log before writing any of it, then throttles the
// writer in bursts, and every fresh cache page costs the machine a page
// fault; written this way, the same few megabytes of cache are reused.

#include <cstdint>

#include "platform/os/files.h"

class TWriteBehind {
 public:
  static constexpr std::uint64_t kWindow = std::uint64_t{8} << 20;

  /// The file now holds the bytes written up to `end`. Once a window's worth
  /// has been written since writing last started, the writing of those bytes
  /// starts, and the bytes started before them (by now mostly on the disk)
  /// are waited for and dropped from the cache. False when the system
  /// failed; GetLastError() says why.
  bool Written(HANDLE file, std::uint64_t end);

 private:
  std::uint64_t FStarted = 0;   // writing started for [0, FStarted)
  std::uint64_t FFinished = 0;  // on the disk and dropped: [0, FFinished)
};
