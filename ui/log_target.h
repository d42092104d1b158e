#pragma once
// What the log file named on the command line is on this system, checked
// before anything starts.

#include <optional>

#include "ui/command_line.h"

/// A name for the program's own standard output (/dev/stdout,
/// /proc/self/fd/1, or any path to the file it is) becomes "-", so that the
/// status lines do not land in the log. A split log must be a regular file,
/// or one yet to be made: splitting a pipe or a device would write files
/// beside it. A usage error otherwise; the line is then unchanged.
std::optional<TUsageError> ResolveLogTarget(TCommandLine& line);
