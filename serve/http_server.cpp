/*
 * Serves the requests of one connection in turn, then closes its socket. For each request
 * process_and_close_socket waits in WaitForRequest, refills the stream's byte budget and hands the
 * stream to the library's process_request, which reads and answers through it. Both the wait
 * between requests and the stream's waits for data or room go through Ready.
 */
#include "serve/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// For a family other than IPv4 and IPv6, ip becomes empty and port keeps the caller's value.
void Address(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A hang-up counts as ready, so that the caller goes on to recv and learns of the end there
// instead of waiting out the timeout. A signal starts the poll again with the full timeout.
bool Ready(socket_t sock, short events, std::chrono::milliseconds timeout) {
  pollfd descriptor{sock, events, 0};
  int ready;
  do {
    ready = poll(&descriptor, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (descriptor.revents & (events | POLLHUP)) != 0;
}

/// The connection's socket, reading at most a budget of bytes per request.
/// The library set the socket's send and receive timeouts at accept.
class TCappedStream : public httplib::Stream {
 public:
  TCappedStream(socket_t sock, std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout)
      : FSocket(sock), FReadTimeout(readTimeout), FWriteTimeout(writeTimeout) {}

  /// A new request may read MaxRequestBytes again.
  void NextRequest() { FBudget = THttpServer::MaxRequestBytes; }

  bool is_readable() const override { return Ready(FSocket, POLLIN, FReadTimeout); }
  bool is_writable() const override { return Ready(FSocket, POLLOUT, FWriteTimeout); }

  // The budget also limits the size of each recv: with 32768 bytes allowed and 32000 read, a
  // 4096-byte read gets at most 768, and the read after that fails with -1 without touching the
  // socket. The end of the connection (0) leaves the budget as it is.
  ssize_t read(char* ptr, size_t size) override {
    if (FBudget == 0 || !is_readable()) return -1;
    ssize_t got;
    do {
      got = recv(FSocket, ptr, std::min(size, FBudget), 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0) FBudget -= static_cast<std::size_t>(got);
    return got;
  }

  ssize_t write(const char* ptr, size_t size) override {
    // Most writes find room in the socket's buffer: a wait (a poll) only
    // when it has none.
    const ssize_t sent = Send(ptr, size, MSG_DONTWAIT);
    // A short count is returned as it is, so the caller must send the rest. Only a full buffer
    // leads to the wait below; other errors go straight back.
    if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return sent;
    if (!is_writable()) return -1;
    return Send(ptr, size, 0);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) Address(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) Address(address, ip, port);
  }

  socket_t socket() const override { return FSocket; }

 private:
  ssize_t Send(const char* ptr, size_t size, int flags) const {
    ssize_t sent;
    do {
      sent = send(FSocket, ptr, size, flags | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  socket_t FSocket;
  std::chrono::milliseconds FReadTimeout, FWriteTimeout;
  std::size_t FBudget = THttpServer::MaxRequestBytes;
};

}  // namespace

bool THttpServer::WaitForRequest(socket_t sock) const {
  // In short steps, so that a stopping server does not wait for the client.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  // The library sets svr_sock_ to INVALID_SOCKET when it stops, so an idle connection is given up
  // within about one 100 ms step.
  while (svr_sock_ != INVALID_SOCKET) {
    if (Ready(sock, POLLIN, std::chrono::milliseconds(100))) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
  return false;
}

bool THttpServer::process_and_close_socket(socket_t sock) {
  using std::chrono::milliseconds, std::chrono::seconds, std::chrono::microseconds;
  const auto readTimeout =
      std::chrono::duration_cast<milliseconds>(seconds(read_timeout_sec_) + microseconds(read_timeout_usec_));
  const auto writeTimeout =
      std::chrono::duration_cast<milliseconds>(seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
  TCappedStream stream(sock, readTimeout, writeTimeout);
  bool served = false;
  // Counts down the requests this connection may still make; a client that stays silent past the
  // keep-alive time ends the loop as well.
  for (std::size_t left = keep_alive_max_count_; left > 0 && WaitForRequest(sock); --left) {
    stream.NextRequest();
    bool closed = false;
    // On the last permitted request (left is 1) the library is told to close, so that the response
    // can tell the client not to send another.
    served = process_request(stream, left == 1, closed, [](httplib::Request&) {});
    if (!served || closed) break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}
