/*
 * Passes a run's state from one updating thread to the threads that serve it. An update builds a
 * whole new state without the lock, swaps it in as the latest and wakes the waiters; a reader
 * takes a shared pointer under the lock and copies from that state afterwards. Version numbers
 * join the two sides: WaitForUpdate compares the latest with the version a reader got from Copy.
 * The watch counts run the other way, from the streams to the updating thread, and need no lock
 * because they are atomic.
 */
#include "serve/run_snapshot.h"

#include <algorithm>
#include <stdexcept>
#include <string>

// The first state has version 0 and a null Lines pointer, so FLatest can be dereferenced before
// any update.
TRunSnapshot::TRunSnapshot() : FLatest(std::make_shared<const TState>()), FLines(std::make_shared<const TLines>()) {}

bool TRunSnapshot::IsSpan(int spanMs) { return std::find(Spans.begin(), Spans.end(), spanMs) != Spans.end(); }

std::size_t TRunSnapshot::SpanIndex(int spanMs) {
  const auto found = std::find(Spans.begin(), Spans.end(), spanMs);
  if (found == Spans.end()) throw std::invalid_argument("not a span of the page: " + std::to_string(spanMs));
  return static_cast<std::size_t>(found - Spans.begin());
}

std::shared_ptr<const TRunSnapshot::TState> TRunSnapshot::NextState(const TRunFigures& figures,
                                                                    std::map<int, TSpanView> views,
                                                                    std::vector<std::string> newLines) {
  // Readers may still hold the current deque through an older state, so new lines go into a copy
  // of it.
  if (!newLines.empty()) {
    auto lines = std::make_shared<TLines>(*FLines);
    for (std::string& line : newLines) {
      lines->push_back({FNextLine++, std::move(line)});
      if (lines->size() > KeptLines) lines->pop_front();
    }
    FLines = std::move(lines);
  }
  auto state = std::make_shared<TState>();
  // Counted before the lock is tried, so a dropped TryUpdate uses up a version and readers may see
  // 4 followed by 6.
  state->Version = ++FVersion;
  state->Figures = figures;
  state->Lines = FLines;
  state->Views = std::move(views);
  return state;
}

void TRunSnapshot::Update(const TRunFigures& figures, std::map<int, TSpanView> views,
                          std::vector<std::string> newLines) {
  std::shared_ptr<const TState> state = NextState(figures, std::move(views), std::move(newLines));
  {
    const std::lock_guard lock(FLock);
    FLatest.swap(state);
  }
  FChanged.notify_all();
  // The state before goes here, outside the lock, unless a server thread
  // still holds it.
}

bool TRunSnapshot::TryUpdate(const TRunFigures& figures, std::map<int, TSpanView> views,
                             std::vector<std::string> newLines) {
  std::shared_ptr<const TState> state = NextState(figures, std::move(views), std::move(newLines));
  {
    const std::unique_lock lock(FLock, std::try_to_lock);
    // NextState has already stored the lines in FLines, so a caller that passes them again after
    // false would have them numbered twice.
    if (!lock.owns_lock()) return false;
    FLatest.swap(state);
  }
  FChanged.notify_all();
  return true;
}

std::vector<int> TRunSnapshot::WatchedSpans() const {
  std::vector<int> spans;
  for (std::size_t i = 0; i < Spans.size(); ++i) {
    // Relaxed order is enough, as the count protects no other data.
    if (FWatchers[i].load(std::memory_order_relaxed) > 0) spans.push_back(Spans[i]);
  }
  return spans;
}

void TRunSnapshot::Watch(int spanMs) { ++FWatchers[SpanIndex(spanMs)]; }

void TRunSnapshot::Unwatch(int spanMs) { --FWatchers[SpanIndex(spanMs)]; }

std::shared_ptr<const TRunSnapshot::TState> TRunSnapshot::Latest() const {
  const std::lock_guard lock(FLock);
  return FLatest;
}

TRunSnapshot::TCopy TRunSnapshot::Copy(std::uint64_t afterLine, int spanMs, std::uint64_t generation,
                                       std::uint64_t fromColumn) const {
  const std::shared_ptr<const TState> state = Latest();
  TCopy copy;
  copy.Version = state->Version;
  copy.Figures = state->Figures;
  // Null until the first update.
  if (state->Lines) {
    for (const TNumberedLine& line : *state->Lines) {
      if (line.Number > afterLine) copy.Lines.push_back(line);
    }
  }
  const auto view = state->Views.find(spanMs);
  if (view == state->Views.end()) return copy;
  copy.HasView = true;
  const TSpanView& source = view->second;
  copy.View.Level = source.Level;
  copy.View.FirstIndex = source.FirstIndex;
  copy.View.Generation = source.Generation;
  // Column indexes mean the same only within one generation; after a restart the reader's
  // fromColumn no longer applies.
  const std::uint64_t from = source.Generation == generation ? fromColumn : 0;
  // The search needs Columns in ascending Index order. With indexes 40, 41, 42 and `from` 41, the
  // last two are copied.
  const auto first =
      std::lower_bound(source.Columns.begin(), source.Columns.end(), from,
                       [](const TVoltColumn& column, std::uint64_t index) { return column.Index < index; });
  copy.View.Columns.assign(first, source.Columns.end());
  return copy;
}

bool TRunSnapshot::WaitForUpdate(std::uint64_t version, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(FLock);
  // The condition is tested before sleeping, so an update that came after the caller's Copy ends
  // the wait at once. A timeout returns true just as an update does.
  FChanged.wait_for(lock, timeout, [&] { return FClosed || FLatest->Version != version; });
  return !FClosed;
}

void TRunSnapshot::Close() {
  {
    const std::lock_guard lock(FLock);
    // Set under the lock, so that a waiter cannot test the condition, miss this change and then
    // sleep through the notify.
    FClosed = true;
  }
  FChanged.notify_all();
}

bool TRunSnapshot::Closed() const {
  const std::lock_guard lock(FLock);
  return FClosed;
}
