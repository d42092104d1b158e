#pragma once
// What the log file named on the command line is on this system, checked
// before anything starts.

#include <optional>

#include "acquisition/acquisition_session.h"
#include "ui/command_line.h"

/// A name for the program's own standard output (/dev/stdout,
/// /proc/self/fd/1, or any path to the file it is) becomes "-", so that the
/// status lines do not land in the log. A log on standard output needs one
/// that is open (`standardOutputClosed`: it was not when the program
/// started) and other than standard error (2>&1), unless a terminal. A
/// split log must be a regular file, or one yet to be made: splitting a
/// pipe or a device would write files beside it. A usage error otherwise.
std::optional<TUsageError> ResolveLogTarget(TCommandLine& line, bool standardOutputClosed);

/// Opens /dev/null on standard input, output or error where one is closed,
/// so that no file the program opens takes its number (a status line
/// written to it would land there). Whether standard output was closed.
bool KeepStandardDescriptorsOpen();

/// The session's log kind for the command line's choice: none unless it
/// asks for one (the window keeps its own choice for Unchanged before this).
TLogKind LogKindOf(TLogChoice choice);
