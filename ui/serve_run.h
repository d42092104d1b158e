#pragma once
// --serve for the main window and for a headless run: a server of the run's
// live page and figures, fed from the application's loop every
// TRunPublisher::Interval with the session, the live envelope and the status
// lines. The acquisition never waits for it.

#include <memory>

#include "core/envelope.h"
#include "platform/framework/application.h"
#include "serve/run_publisher.h"
#include "serve/run_server.h"
#include "serve/run_snapshot.h"
#include "ui/command_line.h"

class TMainForm;

class TServedRun {
 public:
  /// Listens (saying where on standard error) and publishes from the next
  /// timer on. Throws std::runtime_error when the token cannot be read or
  /// the address not bound. Main thread; the form must outlive it.
  TServedRun(const TCommandLine& line, TMainForm& form);
  /// Stops the timer and the server (a headless run's envelope goes back).
  ~TServedRun();
  TServedRun(const TServedRun&) = delete;
  TServedRun& operator=(const TServedRun&) = delete;

 private:
  void Publish();
  const TEnvelope* Envelope() const;

  TMainForm& FForm;
  TRunSnapshot FSnapshot;
  TRunPublisher FPublisher;
  /// A headless run has no chart: its envelope is ours.
  std::unique_ptr<TEnvelope> FEnvelope;
  TRunServer FServer;
  TTimerId FTimer = 0;
  int FLinesSeen = 0;
};

/// With line.Serve, the served run; without it, nullptr.
std::unique_ptr<TServedRun> ServeRun(const TCommandLine& line, TMainForm& form);
