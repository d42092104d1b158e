#pragma once
// The HTTP server of --serve: the live page, its event stream, /metrics and
// /status.json, all read from a TRunSnapshot. Read-only: nothing it serves
// changes a run.
//
// Threads: Start() creates Workers threads (TBoundedPool) and the
// listening thread, which hands each connection to one of them; Stop() (or
// the destructor) ends every stream, stops listening and joins them all. The
// front end never waits for a client: a client that stops reading is
// dropped once a write has waited WriteTimeout.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "serve/run_snapshot.h"
#include "serve/serve_address.h"

class TBoundedPool;

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class TRunServer {
 public:
  /// Streams open at once; a further page gets 503 until one closes.
  static constexpr int MaxStreams = 16;
  /// Threads serving connections, and connections waiting for one.
  static constexpr std::size_t Workers = MaxStreams + 8;
  static constexpr std::size_t PendingConnections = 32;
  /// A client that takes longer than this to take a write, or to send its
  /// request, is dropped.
  static constexpr std::chrono::seconds WriteTimeout{2};
  static constexpr std::chrono::seconds ReadTimeout{5};
  /// The stream's events are at least this far apart for each client.
  static constexpr std::chrono::milliseconds EventInterval{50};
  /// How long a stream's first event may wait for the columns of its span.
  static constexpr std::chrono::milliseconds FirstViewWait{250};
  /// A stream with nothing new still sends a comment this often, so that a
  /// client that went away is noticed.
  static constexpr std::chrono::seconds Heartbeat{2};
  /// Bodies are not needed by any path; longer ones get 413.
  static constexpr std::size_t MaxBody = 1024;

  /// token: the secret every request must carry; empty for none.
  TRunServer(TRunSnapshot& snapshot, std::string token);
  ~TRunServer();
  TRunServer(const TRunServer&) = delete;
  TRunServer& operator=(const TRunServer&) = delete;

  /// Listens on the address and serves on threads of its own. Throws
  /// std::runtime_error with the reason when it cannot listen.
  void Start(const TServeAddress& address);
  /// The port it listens on (the one chosen, for port 0).
  int Port() const { return FPort; }
  /// Ends every stream and joins the threads; safe to call twice.
  void Stop();
  /// Streams being served now.
  int OpenStreams() const { return FStreams.load(); }

 private:
  void Route();
  bool Authorized(const httplib::Request& request) const;
  void ServeStream(const httplib::Request& request, httplib::Response& response);

  TRunSnapshot& FSnapshot;
  const std::string FToken;
  std::unique_ptr<httplib::Server> FServer;
  /// The workers, from Start() until the listening thread takes them.
  std::unique_ptr<TBoundedPool> FPool;
  std::thread FListener;
  int FPort = 0;
  std::atomic<int> FStreams{0};
};
