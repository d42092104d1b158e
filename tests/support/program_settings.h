#pragma once
// Helpers for tests that run the program's window in-process: its loop, and
// what it stored in the settings store.

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/framework/application.h"
#include "platform/framework/registry.h"
#include "ui/range_settings.h"

/// Runs the application's loop until done() holds; false after 30 s.
inline bool RunLoopUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Application->HandleMessage();
  }
  return true;
}

/// A DWORD value under the program's key, or -99 when there is none.
inline std::int32_t StoredSetting(const char* name) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKeyReadOnly(RangeSettingsKey) || !registry.ValueExists(name)) return -99;
  return registry.ReadInteger(name);
}
