#pragma once
// Where --serve listens: [ADDR:]PORT, and whether the address keeps the
// server to this machine.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct TServeAddress {
  /// A numeric address or a host name; "127.0.0.1" when none was given.
  std::string Host = "127.0.0.1";
  /// 0: any free port (the program says which).
  int Port = 0;
};

/// PORT, HOST:PORT or [IPV6]:PORT; the reason (for a usage error) when the
/// text is none of them.
std::variant<TServeAddress, std::string> ParseServeAddress(std::string_view text);

/// Whether only this machine can reach the address: 127.0.0.0/8, ::1 or
/// "localhost".
bool IsLoopback(const std::string& host);

/// HOST:PORT for messages and links ([HOST]:PORT for an IPv6 address).
std::string AddressText(const std::string& host, int port);
