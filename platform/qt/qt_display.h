#pragma once
// Whether Qt can open a screen at all. Qt ends the process (abort) when the
// platform it picks cannot be opened: an X display with no server behind
// it, a Wayland session without Qt's Wayland plugin. So the question is put
// to a child process first, which tries exactly what the program would.
// Include this header anywhere; only platform/qt's own files include Qt.

#include <optional>
#include <string>

/// Why no window can be shown (UTF-8, one line, for "no window can be
/// shown: <why>"), or nullopt when Qt opened its platform in a child
/// process. Call before any thread exists (it forks) and before the
/// application's Qt objects. Waits for the child at most `limit` seconds.
std::optional<std::string> QtDisplayProblem(int limitSeconds = 10);
