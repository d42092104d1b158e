#pragma once
// httplib's server, with each connection read through a stream that caps
// what one request may send: this version of the library bounds each
// header line but not their number, and reads them all before any handler
// (the token's check included) sees the request.

#include <httplib.h>

#include <cstddef>

class THttpServer : public httplib::Server {
 public:
  /// Bytes one request may send: its line, its headers and its body.
  static constexpr std::size_t MaxRequestBytes = 32 * 1024;

 protected:
  /// One connection: its requests, kept alive as the library would, then
  /// the socket closed.
  bool process_and_close_socket(socket_t sock) override;

 private:
  bool WaitForRequest(socket_t sock) const;
};
