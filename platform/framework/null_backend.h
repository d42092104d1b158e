#pragma once
// The backend for no display: tests and headless runs. Forms exist only in
// the model; the loop sleeps on the message queue; message boxes and the
// error display go to standard error (MessageBoxA's own route).

#include "platform/framework/backend.h"

class TNullBackend : public TBackend {
 public:
  void Init() override {}
  bool HasDisplay() const override { return false; }
  void ShowForm(TForm& form) override {}
  bool ProcessPendingEvents() override { return false; }
  void WaitForEvents(Clock::time_point deadline) override;
  void Wake() override;
  /// The box as one UTF-8 line on standard error; answers IDOK at once.
  int ShowModalBox(const std::string& text, const std::string& caption, std::uint32_t type) override;
  /// The same line; answered at once.
  void ShowModelessBox(const std::string& text, const std::string& caption, std::uint32_t type,
                       std::function<void(int)> answered) override {
    answered(ShowModalBox(text, caption, type));
  }
  bool WaitForModelessBoxes() override { return false; }
  /// None: nothing is drawn, so nothing is computed for a chart either.
  std::unique_ptr<TChart> CreateChart(TForm& form) override { return nullptr; }
  void Shutdown() override {}
};
