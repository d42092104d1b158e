/*
 * Formats a running acquisition's figures and writes them to standard error, either redrawn on one
 * line or as plain lines. Update() samples the session's counters and the log queue, and works out
 * the rate from what changed since its own previous sample. Print() lets other output through: it
 * takes the same mutex, erases a line still on display and then writes.
 */
#include "ui/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "acquisition/acquisition_session.h"
#include "core/number_text.h"
#include "logwriter/log_thread.h"
#include "platform/os/console.h"

namespace {

// Divides by 1024 until the value is below 1024 or the unit is TiB: 1536 becomes "1.5 KiB", while
// 1023 stays "1023 B". Beyond TiB only the number grows.
std::string Bytes(std::uint64_t bytes) {
  static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace

std::string ProgressText(const TProgressFigures& figures) {
  const auto seconds = figures.Elapsed.count() / 1000;
  char elapsed[32];
  // Hours are not wrapped into days; 65,000 ms is 65 s and gives "0:01:05".
  std::snprintf(elapsed, sizeof elapsed, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return std::string(elapsed) + "  " + CountText(figures.Records) + " records  " +
         CountText(static_cast<std::uint64_t>(figures.RecordsPerSecond + 0.5)) + " rec/s  " +
         Bytes(figures.BytesWritten) + " written  " + Bytes(figures.BytesQueued) + " queued";
}

TProgressLine::TProgressLine(const TAcquisitionSession& acquisition, bool inPlace)
    : FAcquisition(acquisition), FInPlace(inPlace) {}

TProgressLine::~TProgressLine() {
  std::lock_guard lock(FMutex);
  ClearLocked();
}

std::chrono::milliseconds TProgressLine::Interval() const {
  return FInPlace ? kInPlaceInterval : std::chrono::duration_cast<std::chrono::milliseconds>(kPlainInterval);
}

void TProgressLine::Update() {
  if (!FAcquisition.Acquiring()) return;
  const auto now = std::chrono::steady_clock::now();
  TProgressFigures figures;
  figures.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FStarted);
  figures.Records = FAcquisition.RecordsReceived();
  const double seconds = std::chrono::duration<double>(now - FLast).count();
  // The counts are unsigned, so a count lower than the last one would wrap to a huge difference;
  // the rate then stays 0 for this update.
  if (seconds > 0 && figures.Records >= FLastRecords)
    figures.RecordsPerSecond = static_cast<double>(figures.Records - FLastRecords) / seconds;
  figures.BytesWritten = FAcquisition.LogBytesWritten();
  figures.BytesQueued = QueuedLogBytes();
  FLast = now;
  FLastRecords = figures.Records;
  const std::string text = ProgressText(figures);
  std::lock_guard lock(FMutex);
  if (FInPlace) {
    // The erase after the text removes what a longer previous line would leave at its right.
    WriteConsole(STDERR_FILENO, "\r" + text + "\x1b[K");
    FShown = true;
  } else {
    WriteConsole(STDERR_FILENO, text + "\n");
  }
}

void TProgressLine::Print(int fd, const std::string& line) {
  std::lock_guard lock(FMutex);
  ClearLocked();
  WriteConsole(fd, line);
}

// The caller holds FMutex, which guards FShown and is not recursive, so this must not lock it
// again.
void TProgressLine::ClearLocked() {
  if (!FShown) return;
  WriteConsole(STDERR_FILENO, "\r\x1b[K");
  FShown = false;
}
