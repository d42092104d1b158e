#pragma once
// --serve in the main window: the run's server, published from the
// application's timer with the lines of the form's status log and the live
// chart's envelope.

#include <memory>

#include "core/envelope.h"
#include "platform/framework/application.h"
#include "ui/command_line.h"
#include "ui/run_service.h"

class TMainForm;

/// The window's served run: published from the application's timer, with
/// the status lines of the form's status log and the live chart's envelope.
class TServedWindowRun {
 public:
  /// The form must outlive it.
  TServedWindowRun(const TCommandLine& line, TMainForm& form);
  ~TServedWindowRun();
  TServedWindowRun(const TServedWindowRun&) = delete;
  TServedWindowRun& operator=(const TServedWindowRun&) = delete;

 private:
  void Publish();

  TMainForm& FForm;
  TRunService FService;
  /// A window run without its chart still has its records drawn on the page.
  std::unique_ptr<TEnvelope> FEnvelope;
  TTimerId FTimer = 0;
  int FLinesSeen = 0;
};

/// With line.Serve, the window's served run; without it, nullptr.
std::unique_ptr<TServedWindowRun> ServeWindowRun(const TCommandLine& line, TMainForm& form);
