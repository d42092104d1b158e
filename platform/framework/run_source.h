#pragma once
// TRunSource: a recorded run as the backend's run window reads it. The
// program works out the frames (columns of any span of device time); the
// backend zooms and pans, and asks for the frame of what it shows. Texts
// are Windows-1252.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/chart.h"

class TRunSource {
 public:
  virtual ~TRunSource() = default;

  /// The run's window title: its first file's name.
  virtual std::string Title() const = 0;
  /// The span of device time read so far, in seconds (from == to before any).
  virtual void Span(double& from, double& to) const = 0;
  /// The frame of [from, to] seconds, at about `pixels` columns.
  virtual TChartFrame Frame(double from, double to, int pixels) = 0;
  /// How much of the files the background reading has done, 0-100.
  virtual int Percent() const = 0;
  virtual bool Finished() const = 0;
  /// Writes the records from `from` to `to` seconds to `file`, a sigrok
  /// session (.sr) or a log (.csv), with its run record, as --export does.
  /// Runs on any thread while the window goes on; stops, leaving nothing,
  /// once `cancel` is set. Returns what went wrong, or "" once written.
  virtual std::string Export(double from, double to, const std::string& file, const std::atomic<bool>& cancel) = 0;
};

/// Opens a recorded log's files (may throw, e.g. EFOpenError).
using TRunSourceFactory = std::function<std::unique_ptr<TRunSource>(const std::vector<std::string>& files)>;
