/*
 * Splits a listening address into host and port, tells loopback hosts from others, and joins the
 * two parts again for display. Parsing returns either the address or a message that quotes the
 * refused text; no host name is looked up here.
 */
#include "serve/serve_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace {

std::optional<int> ParsePort(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Comparing `end` with the end of the text refuses trailing characters, so 80x is no port
  // although from_chars reads 80 from it.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
    return std::nullopt;
  return port;
}

/// "'TEXT" and the rest. Appended piece by piece: GCC 12 warns (-Wrestrict,
/// wrongly) of the literal + temporary form in a hardened Release build.
std::string Refusal(std::string_view text, std::string_view rest) {
  std::string refusal = "'";
  refusal += text;
  refusal += rest;
  return refusal;
}

}  // namespace

std::variant<TServeAddress, std::string> ParseServeAddress(std::string_view text) {
  TServeAddress address;
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    // For [::1]:80 the "]:" is at 4, which gives host ::1 and port 80. A position of 1 means empty
    // brackets.
    const auto close = text.find("]:");
    if (close == std::string_view::npos || close == 1) return Refusal(text, "' is no [ADDRESS]:PORT");
    address.Host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    // A second colon means an IPv6 address without brackets, where the port could not be told from
    // the last group.
    if (colon == 0 || text.find(':') != colon) return Refusal(text, "' is no [ADDR:]PORT");
    address.Host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const std::optional<int> number = ParsePort(port);
  if (!number) return Refusal(port, "' is no port number (0 to 65535)");
  address.Port = *number;
  return address;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string AddressText(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
