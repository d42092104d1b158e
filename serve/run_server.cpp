#include "serve/run_server.h"

#include <httplib.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "serve/bounded_pool.h"
#include "serve/http_server.h"
#include "serve/page_html.h"
#include "serve/run_texts.h"
#include "serve/secret.h"

namespace {

std::optional<int> SpanOf(const std::string& text) {
  int span = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), span);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!TRunSnapshot::IsSpan(span)) return std::nullopt;
  return span;
}

std::string ErrorText(int status) {
  switch (status) {
    case 400: return "400 Bad Request\n";
    case 404: return "404 Not Found\n";
    case 413: return "413 Payload Too Large\n";
    case 414: return "414 URI Too Long\n";
    default: return std::to_string(status) + "\n";
  }
}

void NoStore(httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
}

/// What one stream has sent so far.
struct TStreamState {
  int SpanMs = 0;
  bool Sent = false;
  std::uint64_t Version = 0;
  std::uint64_t LastLine = 0;
  std::uint64_t Generation = 0;
  std::uint64_t NextColumn = 0;
  std::chrono::steady_clock::time_point LastWrite;
};

/// The next event of a stream, or a heartbeat when nothing is new; empty
/// once the snapshot is closed.
std::string NextEvent(const TRunSnapshot& snapshot, TStreamState& state) {
  if (state.Sent) {
    // For the update first, then for what is left of the interval: as
    // updates come no faster than events may, that is one wake-up an event.
    const auto heartbeat = std::chrono::duration_cast<std::chrono::milliseconds>(TRunServer::Heartbeat);
    if (!snapshot.WaitForUpdate(state.Version, heartbeat)) return {};
    std::this_thread::sleep_until(state.LastWrite + TRunServer::EventInterval);
  }
  TRunSnapshot::TCopy copy = snapshot.Copy(state.LastLine, state.SpanMs, state.Generation, state.NextColumn);
  if (!state.Sent) {
    // The span is among the views from the next update on: a page's first
    // event waits a little for its columns, so that it draws at once.
    const auto until = std::chrono::steady_clock::now() + TRunServer::FirstViewWait;
    while (!copy.HasView && std::chrono::steady_clock::now() < until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!snapshot.WaitForUpdate(copy.Version, left)) return {};
      copy = snapshot.Copy(state.LastLine, state.SpanMs, state.Generation, state.NextColumn);
    }
  }
  if (state.Sent && copy.Version == state.Version) return ":\n\n";
  const bool reset = !state.Sent || (copy.HasView && copy.View.Generation != state.Generation);
  state.Sent = true;
  state.Version = copy.Version;
  if (!copy.Lines.empty()) state.LastLine = copy.Lines.back().Number;
  if (copy.HasView) {
    state.Generation = copy.View.Generation;
    // The latest column may still grow: it goes again next time.
    if (!copy.View.Columns.empty()) state.NextColumn = copy.View.Columns.back().Index;
  }
  return StreamEvent(copy, state.SpanMs, reset);
}

}  // namespace

TRunServer::TRunServer(TRunSnapshot& snapshot, std::string token)
    : FSnapshot(snapshot), FToken(std::move(token)), FServer(std::make_unique<THttpServer>()) {
  Route();
}

TRunServer::~TRunServer() { Stop(); }

void TRunServer::Route() {
  httplib::Server& server = *FServer;
  // The library owns the pool once it listens (Start makes it).
  server.new_task_queue = [this] { return FPool.release(); };
  server.set_read_timeout(ReadTimeout);
  server.set_write_timeout(WriteTimeout);
  server.set_keep_alive_timeout(2);
  server.set_payload_max_length(MaxBody);
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (Authorized(request)) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 401;
    response.set_header("WWW-Authenticate", "Bearer");
    response.set_content("A token is needed: ?token=... or Authorization: Bearer ...\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    NoStore(response);
    // Everything the page needs is inline; it may only talk to this server.
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                        "connect-src 'self'; img-src 'self'");
    response.set_content(PageHtml(), "text/html; charset=utf-8");
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    NoStore(response);
    response.set_content(MetricsText(FSnapshot.Copy(~std::uint64_t{0}).Figures), "text/plain; version=0.0.4");
  });
  server.Get("/status.json", [this](const httplib::Request&, httplib::Response& response) {
    NoStore(response);
    response.set_content(StatusJson(FSnapshot.Copy(0)), "application/json");
  });
  server.Get("/stream",
             [this](const httplib::Request& request, httplib::Response& response) { ServeStream(request, response); });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) response.set_content(ErrorText(response.status), "text/plain");
  });
}

bool TRunServer::Authorized(const httplib::Request& request) const {
  if (FToken.empty()) return true;
  static constexpr std::string_view kBearer = "Bearer ";
  const std::string authorization = request.get_header_value("Authorization");
  if (authorization.compare(0, kBearer.size(), kBearer) == 0)
    return SameSecret(std::string_view(authorization).substr(kBearer.size()), FToken);
  return request.has_param("token") && SameSecret(request.get_param_value("token"), FToken);
}

void TRunServer::ServeStream(const httplib::Request& request, httplib::Response& response) {
  const std::optional<int> span = SpanOf(request.has_param("span") ? request.get_param_value("span") : "10000");
  if (!span) {
    response.status = 400;
    response.set_content("span must be one of the page's spans in milliseconds (10 to 600000)\n", "text/plain");
    return;
  }
  if (++FStreams > MaxStreams) {
    --FStreams;
    response.status = 503;
    response.set_header("Retry-After", "5");
    response.set_content("Too many pages are open.\n", "text/plain");
    return;
  }
  FSnapshot.Watch(*span);
  auto state = std::make_shared<TStreamState>();
  state->SpanMs = *span;
  NoStore(response);
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, state](std::size_t, httplib::DataSink& sink) {
        const std::string event = NextEvent(FSnapshot, *state);
        // Closed, or the client did not take the write in time: drop it.
        if (event.empty() || !sink.write(event.data(), event.size())) return false;
        state->LastWrite = std::chrono::steady_clock::now();
        return true;
      },
      [this, spanMs = *span](bool) {
        FSnapshot.Unwatch(spanMs);
        --FStreams;
      });
}

void TRunServer::Start(const TServeAddress& address) {
  errno = 0;
  bool bound = false;
  if (address.Port == 0) {
    FPort = FServer->bind_to_any_port(address.Host);
    bound = FPort > 0;
  } else {
    bound = FServer->bind_to_port(address.Host, address.Port);
    FPort = address.Port;
  }
  if (!bound) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "the address cannot be resolved or bound";
    throw std::runtime_error("cannot serve on " + AddressText(address.Host, address.Port) + ": " + reason);
  }
  // Every worker thread is made here, before the run starts, not on the
  // listening thread while it may already acquire.
  FPool = std::make_unique<TBoundedPool>(Workers, PendingConnections);
  FListener = std::thread([this] {
    pthread_setname_np(pthread_self(), "serve listen");
    FServer->listen_after_bind();
  });
}

void TRunServer::Stop() {
  FSnapshot.Close();
  if (!FListener.joinable()) return;
  FServer->stop();
  FListener.join();
}
