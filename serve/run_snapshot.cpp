#include "serve/run_snapshot.h"

#include <algorithm>

void TRunSnapshot::Update(const TRunFigures& figures, std::map<int, TSpanView> views,
                          std::vector<std::string> newLines) {
  {
    const std::lock_guard lock(FLock);
    FFigures = figures;
    FViews = std::move(views);
    for (std::string& line : newLines) {
      FLines.push_back({FNextLine++, std::move(line)});
      if (FLines.size() > KeptLines) FLines.pop_front();
    }
    ++FVersion;
  }
  FChanged.notify_all();
}

std::vector<int> TRunSnapshot::WatchedSpans() const {
  const std::lock_guard lock(FLock);
  std::vector<int> spans;
  for (const auto& [span, watchers] : FWatchers) spans.push_back(span);
  return spans;
}

void TRunSnapshot::Watch(int spanMs) {
  const std::lock_guard lock(FLock);
  ++FWatchers[spanMs];
}

void TRunSnapshot::Unwatch(int spanMs) {
  const std::lock_guard lock(FLock);
  const auto watched = FWatchers.find(spanMs);
  if (watched != FWatchers.end() && --watched->second <= 0) FWatchers.erase(watched);
}

TRunSnapshot::TCopy TRunSnapshot::Copy(std::uint64_t afterLine, int spanMs, std::uint64_t generation,
                                       std::uint64_t fromColumn) const {
  const std::lock_guard lock(FLock);
  TCopy copy;
  copy.Version = FVersion;
  copy.Figures = FFigures;
  for (const TNumberedLine& line : FLines) {
    if (line.Number > afterLine) copy.Lines.push_back(line);
  }
  const auto view = FViews.find(spanMs);
  if (view == FViews.end()) return copy;
  copy.HasView = true;
  const TSpanView& source = view->second;
  copy.View.Level = source.Level;
  copy.View.FirstIndex = source.FirstIndex;
  copy.View.Generation = source.Generation;
  const std::uint64_t from = source.Generation == generation ? fromColumn : 0;
  const auto first =
      std::lower_bound(source.Columns.begin(), source.Columns.end(), from,
                       [](const TVoltColumn& column, std::uint64_t index) { return column.Index < index; });
  copy.View.Columns.assign(first, source.Columns.end());
  return copy;
}

bool TRunSnapshot::WaitForUpdate(std::uint64_t version, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FLock);
  FChanged.wait_for(lock, timeout, [&] { return FClosed || FVersion != version; });
  return !FClosed;
}

void TRunSnapshot::Close() {
  {
    const std::lock_guard lock(FLock);
    FClosed = true;
  }
  FChanged.notify_all();
}

bool TRunSnapshot::Closed() const {
  const std::lock_guard lock(FLock);
  return FClosed;
}
