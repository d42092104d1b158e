#pragma once
// libsigrok's own messages: its errors reach standard error once each, with
// the library's prefix; warnings and debug output are dropped unformatted.

namespace sigrok {

inline constexpr const char* kMessagePrefix = "libkelvus (sigrok): ";

/// Routes libsigrok's log through us. Safe to call again.
void RouteLibsigrokLog();

}  // namespace sigrok
