#include "logwriter/write_behind.h"

bool TWriteBehind::Written(HANDLE file, std::uint64_t end) {
  // Also true after a move back: those bytes are already under way.
  if (end < FStarted + kWindow) return true;
  if (!StartWriteBehind(file, FStarted, end - FStarted)) return false;
  if (!FinishWriteBehind(file, FFinished, FStarted - FFinished)) return false;
  FFinished = FStarted;
  FStarted = end;
  return true;
}
