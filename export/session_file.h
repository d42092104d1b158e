#pragma once
// A sigrok session file (.sr, a zip archive) of two analog channels in
// volts, as libsigrok's session loader and PulseView read them: "version"
// 2, "metadata" naming the rate and the channels, and each channel's float
// samples in chunks "analog-1-N-K". Written with libzip, streaming: a chunk
// of records is asked for only as the archive is written, so that a span of
// any size passes through a bounded buffer.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Records in a chunk: 4 MB of floats per channel, as libsigrok's own
/// session files hold them.
inline constexpr std::uint64_t kSessionChunkRecords = std::uint64_t{1} << 20;

/// Fills both channels' volts of `count` records from record `first` of
/// those to write (counted from 0): the vectors are sized already.
using TChunkFiller = std::function<void(std::uint64_t first, std::uint64_t count, std::vector<float>& volts0,
                                        std::vector<float>& volts1)>;

struct TSessionFile {
  /// Records per second.
  std::uint64_t Rate = 1;
  std::uint64_t Records = 0;
  /// The channels' names (UTF-8).
  std::array<std::string, 2> Channels;
};

/// The metadata's text for `session`.
std::string SessionMetadata(const TSessionFile& session);

/// Writes the archive to `path` (the system's bytes; `name` is how messages
/// tell it), asking `fill` for the records chunk by chunk, in order.
/// Raises EPlainFileError (as a failure to create the file, with the
/// system's words, or libzip's) or what `fill` raises.
void WriteSessionFile(const std::string& path, const std::string& name, const TSessionFile& session,
                      const TChunkFiller& fill);
