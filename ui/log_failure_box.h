#pragma once
// How the program reports a log writer that ended on an error: the window's
// box, which the writer's thread waits on until it is acknowledged.

#include "logwriter/log_thread.h"

/// Shows the failure's box (its message, captioned with its class name),
/// then tells `then` the whole failure.
TLogFailureNotice LogFailureBox(TLogFailureNotice then = {});
