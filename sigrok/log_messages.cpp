#include "sigrok/log_messages.h"

#include <libsigrok/libsigrok.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace sigrok {

namespace {

// A driver that fails keeps failing; one line each is enough.
int PrintErrorOnce(void*, int loglevel, const char* format, va_list args) {
  if (loglevel > SR_LOG_ERR) return SR_OK;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static std::mutex mutex;  // guards `printed`: drivers may log from threads of their own
  static std::set<std::string> printed;
  const std::lock_guard lock(mutex);
  if (printed.size() < 1000 && printed.insert(text).second) std::fprintf(stderr, "%s%s\n", kMessagePrefix, text);
  return SR_OK;
}

}  // namespace

void RouteLibsigrokLog() {
  sr_log_loglevel_set(SR_LOG_ERR);
  sr_log_callback_set(PrintErrorOnce, nullptr);
}

}  // namespace sigrok
