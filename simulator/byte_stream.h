#pragma once
// The bytes the device streams: generated records without end, or the bytes
// of a replayed file once.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "simulator/record_generator.h"

namespace simulator {

class ByteStream {
 public:
  explicit ByteStream(RecordGenerator generator) : FGenerator(generator) {}
  explicit ByteStream(std::string replayed) : FReplayed(std::move(replayed)) {}

  static constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();
  /// The stream's length in bytes: kEndless for generated records.
  std::uint64_t Length() const { return FReplayed ? FReplayed->size() : kEndless; }

  /// Copies the stream bytes from `offset` into `out`; they must lie within Length().
  void Copy(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  void CopyGenerated(std::uint64_t offset, std::span<std::uint8_t> out) const;

  std::optional<RecordGenerator> FGenerator;
  std::optional<std::string> FReplayed;
};

}  // namespace simulator
