/*
 * Moves two marks, started and finished, up behind the written end, one step late each, so Due()
 * falls silent two steps after the last write.
 */
#include "logwriter/write_behind.h"

#include <algorithm>

bool TWriteBehind::Written(HANDLE file, std::uint64_t end) {
  FEnd = end;
  // Also true after a move back: those bytes are already under way.
  if (end < FStarted + kWindow) return true;
  return Step(file);
}

std::optional<TWriteBehind::TClock::time_point> TWriteBehind::Due() const {
  if (FEnd <= FStarted && FStarted == FFinished) return std::nullopt;
  return FSteppedAt + kStepInterval;
}

bool TWriteBehind::Step(HANDLE file) {
  // After a move back FEnd may lie below FStarted; the unsigned length then stays 0 instead of
  // wrapping.
  const std::uint64_t end = std::max(FEnd, FStarted);
  if (!StartWriteBehind(file, FStarted, end - FStarted)) return false;
  if (!FinishWriteBehind(file, FFinished, FStarted - FFinished)) return false;
  // Reached only when both calls succeed: a failed step leaves its ranges to be tried again.
  FFinished = FStarted;
  FStarted = end;
  FSteppedAt = TClock::now();
  return true;
}
