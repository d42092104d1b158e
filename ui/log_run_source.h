#pragma once
// The run window's source for a recorded log: its scan, and its frames.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/run_source.h"
#include "viewer/recorded_frame.h"

class TLogScan;

class TLogRunSource : public TRunSource {
 public:
  /// Starts reading the files in the background.
  explicit TLogRunSource(const std::vector<std::string>& files);
  ~TLogRunSource() override;

  std::string Title() const override;
  void Span(double& from, double& to) const override;
  TChartFrame Frame(double from, double to, int pixels) override;
  int Percent() const override;
  bool Finished() const override;
  std::string Export(double from, double to, const std::string& file, const std::atomic<bool>& cancel) override;

  /// The program's factory for the run window's Open… control.
  static std::unique_ptr<TRunSource> Open(const std::vector<std::string>& files);

 private:
  std::vector<std::string> FFiles;
  std::string FTitle;
  std::unique_ptr<TLogScan> FScan;
  TLogRunRecord FRecord;
};
