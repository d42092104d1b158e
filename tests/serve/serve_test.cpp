/*
 * Runs the server on loopback and checks its answers over real sockets. Serve starts it over
 * FSnapshot, Publish changes that snapshot, and later answers and stream events show the change.
 * Ordinary requests go through httplib's client; malformed ones, and a client that must stay
 * silent, use raw sockets. The stream tests close a loop: an open stream makes its span watched,
 * Publish fills views only for watched spans, and the events then carry those columns. Serve has
 * to run before a test's first request, as it makes both the server and the client.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "serve/http_server.h"
#include "serve/page_html.h"
#include "serve/run_server.h"
#include "serve/run_snapshot.h"

namespace {

/// A server on a free loopback port over a snapshot the test feeds.
class ServerFixture : public ::testing::Test {
 protected:
  void Serve(std::string token = {}) {
    FServer = std::make_unique<TRunServer>(FSnapshot, std::move(token));
    // Port 0 lets the system pick a free port, so the client can only be made after Start, when
    // Port() tells which one it is.
    FServer->Start({"127.0.0.1", 0});
    FClient = std::make_unique<httplib::Client>("127.0.0.1", FServer->Port());
  }

  /// A snapshot whose every watched span holds columns 0 to columns - 1.
  void Publish(std::uint64_t records, std::size_t columns = 4, std::uint64_t generation = 1) {
    TRunFigures figures;
    figures.Acquiring = true;
    figures.Records = records;
    std::map<int, TSpanView> views;
    // With no span watched the views stay empty, but the figures and the line still go in. A test
    // that needs columns must publish after its stream has opened.
    for (const int span : FSnapshot.WatchedSpans()) {
      TSpanView& view = views[span];
      view.Generation = generation;
      for (std::size_t i = 0; i < columns; ++i) view.Columns.push_back({i, -1.0f, 1.0f, 0.0f, 2.0f});
    }
    FSnapshot.Update(figures, std::move(views), {"Line " + std::to_string(records)});
  }

  /// A connection that sends `request` as it is and reads nothing yet.
  int RawConnection(const std::string& request) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive buffer fills soon: the server's writes then wait.
    const int size = 4096;
    // Set before connect, so that the small window holds from the handshake on.
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(FServer->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT rather than ASSERT, which needs a function returning void. The caller gets the socket
    // either way and has to close it.
    EXPECT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(send(socket, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    return socket;
  }

  /// The answer's status line (its first 12 bytes), or what came before the
  /// server closed. The client keeps its side open: httplib answers nothing
  /// to a client that has shut its writing down.
  static std::string StatusLine(int socket) {
    std::string text;
    char buffer[4096];
    // One recv may bring less than 12 bytes, so it reads on until "HTTP/1.1 400" would fit. A
    // close (0) or a reset (-1) ends the loop with what came so far, perhaps nothing.
    for (ssize_t got; text.size() < 12 && (got = recv(socket, buffer, sizeof buffer, 0)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text.substr(0, 12);
  }

  // The server works on this snapshot while it runs, so it is declared first: members go in
  // reverse order, the client, the server, then the snapshot.
  TRunSnapshot FSnapshot;
  std::unique_ptr<TRunServer> FServer;
  std::unique_ptr<httplib::Client> FClient;
};

TEST_F(ServerFixture, serves_the_page_metrics_and_status) {
  Serve();
  Publish(1000);
  const auto page = FClient->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, PageHtml());
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const auto metrics = FClient->Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4");
  // The line breaks on both sides pin the whole line: a value of 10000 or a longer metric name
  // would not match.
  EXPECT_NE(metrics->body.find("\ntarnwick_records_total 1000\n"), std::string::npos) << metrics->body;
  const auto status = FClient->Get("/status.json");
  ASSERT_TRUE(status);
  EXPECT_NE(status->body.find("\"records\":1000"), std::string::npos) << status->body;
  EXPECT_NE(status->body.find("\"status_lines\":[\"Line 1000\"]"), std::string::npos) << status->body;
}

TEST_F(ServerFixture, the_page_needs_nothing_from_elsewhere) {
  const std::string& page = PageHtml();
  for (const char* outside : {"http://", "https://", "//cdn", "<link", "src="}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST_F(ServerFixture, unknown_paths_get_404_and_malformed_requests_400) {
  Serve();
  const auto missing = FClient->Get("/nothing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  const auto badSpan = FClient->Get("/stream?span=7");
  ASSERT_TRUE(badSpan);
  EXPECT_EQ(badSpan->status, 400);
  // Sent raw, since httplib's client would write a well-formed request line: one is no request at
  // all, one has an unknown version, one lacks path and version.
  for (const char* request : {"GARBAGE\r\n\r\n", "GET / HTTP/9\r\n\r\n", "GET\r\n\r\n"}) {
    const int socket = RawConnection(request);
    EXPECT_EQ(StatusLine(socket), "HTTP/1.1 400") << request;
    close(socket);
  }
}

TEST_F(ServerFixture, long_request_lines_and_bodies_are_refused) {
  Serve();
  const int socket = RawConnection("GET /" + std::string(10000, 'a') + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusLine(socket), "HTTP/1.1 414");
  close(socket);
  const auto body = FClient->Post("/", std::string(TRunServer::MaxBody + 1, 'x'), "text/plain");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->status, 413);
}

TEST_F(ServerFixture, a_request_that_sends_too_much_is_refused_before_its_token_is_checked) {
  // The token sent is the right one, so a refusal here can come only from the size.
  Serve("s3cret");
  // Each header line is short; together they pass the cap. The server
  // answers 400, or resets the connection as it closes with bytes unread.
  std::string request = "GET /metrics?token=s3cret HTTP/1.1\r\n";
  while (request.size() <= THttpServer::MaxRequestBytes) request += "X-Filler: " + std::string(100, 'x') + "\r\n";
  const int socket = RawConnection(request + "\r\n");
  const std::string status = StatusLine(socket);
  EXPECT_TRUE(status == "HTTP/1.1 400" || status.empty()) << status;
  close(socket);
  // Just under the cap, the request is read whole and gets its answer.
  std::string fits = "GET /metrics?token=s3cret HTTP/1.1\r\n";
  while (fits.size() + 200 <= THttpServer::MaxRequestBytes) fits += "X-Filler: " + std::string(100, 'x') + "\r\n";
  // A filler line is 112 bytes and is added only while 200 are left, so with the closing line
  // break the request ends at least 86 bytes under the cap.
  const int second = RawConnection(fits + "\r\n");
  EXPECT_EQ(StatusLine(second), "HTTP/1.1 200");
  close(second);
}

TEST_F(ServerFixture, with_a_token_every_path_needs_it) {
  Serve("s3cret");
  // "/nothing" is among them: without the token it gives 401, not 404, so the answer doesn't tell
  // which paths exist.
  for (const char* path : {"/", "/metrics", "/status.json", "/stream", "/nothing"}) {
    const auto bare = FClient->Get(path);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 401) << path;
    const auto wrong = FClient->Get(std::string(path) + "?token=s3creT");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401) << path;
  }
  const auto query = FClient->Get("/?token=s3cret");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->status, 200);
  const auto bearer = FClient->Get("/metrics", {{"Authorization", "Bearer s3cret"}});
  ASSERT_TRUE(bearer);
  EXPECT_EQ(bearer->status, 200);
  // One character short: a matching beginning is not enough, just as the wrong case of the last
  // letter above is not.
  const auto wrongBearer = FClient->Get("/metrics", {{"Authorization", "Bearer s3cre"}});
  ASSERT_TRUE(wrongBearer);
  EXPECT_EQ(wrongBearer->status, 401);
}

TEST_F(ServerFixture, the_stream_sends_what_is_new) {
  Serve();
  std::vector<std::string> events;
  std::string received;
  // Waits for the stream to register its span, as anything published earlier would hold no columns
  // for it. Then come 1, 2, 3 and 4 columns for 10, 20, 30 and 40 records.
  std::thread publisher([this] {
    while (FSnapshot.WatchedSpans().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (std::uint64_t records = 10; records <= 40; records += 10) {
      Publish(records, records / 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
  });
  FClient->Get("/stream?span=1000", [&](const char* data, std::size_t length) {
    received.append(data, length);
    // A chunk may end inside an event or hold several. Whole events are cut off at their blank
    // line, and the rest waits in `received` for the next chunk.
    for (std::size_t end; (end = received.find("\n\n")) != std::string::npos; received.erase(0, end + 2)) {
      if (received.starts_with("data: ")) events.push_back(received.substr(6, end - 6));
    }
    // Returning false makes the client drop the connection; the stream would otherwise go on and
    // Get would not return.
    return events.empty() || events.back().find("\"records\":40") == std::string::npos;
  });
  publisher.join();
  ASSERT_GE(events.size(), 2u);
  EXPECT_NE(events.front().find("\"reset\":true"), std::string::npos) << events.front();
  // Each later event begins at the column that may still have grown.
  const std::string& last = events.back();
  // At 40 records the columns are 0 to 3. If the event before ended at column 2, this one brings 2
  // and 3 and leaves out column 0.
  EXPECT_NE(last.find("\"reset\":false"), std::string::npos) << last;
  EXPECT_NE(last.find("[3,"), std::string::npos) << last;
  EXPECT_EQ(last.find("\"columns\":[[0,"), std::string::npos) << last;
  EXPECT_NE(last.find("\"lines\":[\"Line 40\"]"), std::string::npos) << last;
}

TEST_F(ServerFixture, a_page_s_first_event_brings_its_columns) {
  Serve();
  // A publisher as the program's: the views of the spans watched when it
  // publishes, every 20 ms here.
  std::atomic<bool> done{false};
  // Starts without waiting for a watcher, so the snapshot may already hold updates without this
  // span when the stream opens. The first event must bring columns all the same.
  std::thread publisher([this, &done] {
    for (std::uint64_t records = 100; !done; records += 100) {
      Publish(records);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string first;
  std::string received;
  FClient->Get("/stream?span=2000", [&](const char* data, std::size_t length) {
    received.append(data, length);
    const std::size_t end = received.find("\n\n");
    if (end == std::string::npos) return true;
    first = received.substr(0, end);
    return false;
  });
  // Set before the join, as the publisher loops until it sees it.
  done = true;
  publisher.join();
  EXPECT_NE(first.find("\"columns\":[[0,"), std::string::npos) << first;
}

TEST_F(ServerFixture, a_client_that_never_reads_is_dropped) {
  Serve();
  const int socket = RawConnection("GET /stream?span=600000 HTTP/1.1\r\nHost: x\r\n\r\n");
  while (FServer->OpenStreams() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Large events fill the socket's buffers; every Update still returns at
  // once, and the server gives up on the client after its write timeout.
  std::uint64_t records = 0;
  // Ends only once the server has dropped the client, since nothing here closes the socket before
  // that.
  while (FServer->OpenStreams() != 0) {
    // A new generation each time: every event carries all the columns.
    records += 8192;
    Publish(records, 8192, records);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The dropped stream must also give up its watch, or publishers would keep building views for
  // nobody.
  EXPECT_TRUE(FSnapshot.WatchedSpans().empty());
  close(socket);
}

TEST_F(ServerFixture, streams_are_bounded_and_stop_ends_them) {
  Serve();
  std::vector<std::thread> pages;
  std::atomic<int> refused{0};
  for (int i = 0; i < TRunServer::MaxStreams + 2; ++i) {
    // The receiver takes everything and never cancels, so an accepted page stays in Get until the
    // server ends its stream.
    pages.emplace_back([this, &refused] {
      httplib::Client client("127.0.0.1", FServer->Port());
      const auto result = client.Get("/stream", [](const char*, std::size_t) { return true; });
      if (result && result->status == 503) ++refused;
    });
  }
  // Both counts must settle before Stop: a page arriving later would find the server stopped
  // instead of full, and get no 503.
  while (refused.load() < 2 || FServer->OpenStreams() < TRunServer::MaxStreams)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(FServer->OpenStreams(), TRunServer::MaxStreams);
  // Comes before the joins, which would otherwise wait for streams that don't end by themselves.
  FServer->Stop();
  for (std::thread& page : pages) page.join();
  EXPECT_EQ(refused.load(), 2);
  EXPECT_EQ(FServer->OpenStreams(), 0);
}

}  // namespace
