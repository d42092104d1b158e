#pragma once
// TLogSink: where the sample data path hands its CSV texts.

#include <cstddef>
#include <string>

/// Implemented by the log writer (TLogThread) and by recording doubles in
/// tests and benchmarks. Called on the main thread only.
class TLogSink {
 public:
  virtual ~TLogSink() = default;

  /// Queues text behind the texts already queued and returns at once.
  virtual void Add(std::string text) = 0;
  /// The storage of a text already written, for the next text to be built
  /// in: contents unspecified, capacity kept; empty when none is waiting.
  virtual std::string TakeWrittenText() { return {}; }
  /// Prepares up to `count` texts of `capacity` bytes for TakeWrittenText().
  virtual void ReserveStorage(std::size_t count, std::size_t capacity) {}
};
