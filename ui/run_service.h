#pragma once
// --serve, whichever front end drives the run: a server of the run's live
// page and figures, fed from the main thread every TRunPublisher::Interval
// with the session, the live envelope and the status lines. The acquisition
// never waits for it.

#include <string>

#include "core/envelope.h"
#include "serve/run_publisher.h"
#include "serve/run_server.h"
#include "serve/run_snapshot.h"
#include "ui/command_line.h"

class TAcquisitionSession;

/// The server and what feeds it, whichever front end drives the run.
/// Main thread.
class TRunService {
 public:
  /// Listens on line.Serve (saying where on standard error). Throws
  /// std::runtime_error when the token cannot be read or the address not
  /// bound.
  explicit TRunService(const TCommandLine& line);
  /// Stops the server.
  ~TRunService();
  TRunService(const TRunService&) = delete;
  TRunService& operator=(const TRunService&) = delete;

  /// A status line (Windows-1252) as it is added.
  void AddStatusLine(const std::string& line) { FPublisher.AddStatusLine(line); }
  /// What the pages see of the run now; envelope may be null.
  void Publish(const TAcquisitionSession& session, const TEnvelope* envelope) { FPublisher.Publish(session, envelope); }

 private:
  TRunSnapshot FSnapshot;
  TRunPublisher FPublisher;
  TRunServer FServer;
};
