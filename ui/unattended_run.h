#pragma once
// Runs the created main window as the command line asks: sets its controls
// as an operator would, and with --seconds presses Start, later Stop, and
// tells how it went.

#include <optional>
#include <string>

#include "ui/command_line.h"

class TMainForm;
class TStopSignals;

/// Selects the device, the ranges and the log choice of the command line in
/// the form, each as the operator's pick or click (a range pick stores the
/// ranges, as a click does), and sets the log's splitting and header. The
/// form must be in the stopped state. A usage error (UTF-8) when an option
/// names no device or range of the form; then nothing is selected or
/// stored, as every option is checked first.
std::optional<std::string> ApplyOptions(const TCommandLine& line, TMainForm& form);

/// Runs the application's loop for the form, with the stop signals closing
/// it; returns the exit status.
/// Interactive (not line.Unattended()): until the window is closed; 0.
/// Unattended: presses Start once the loop runs; if it fails, ends with
/// kExitStartFailed. Otherwise acquires until line.Seconds have passed
/// (then presses Stop) or until the window is closed (SIGINT, SIGTERM and
/// SIGHUP close it; closing stops first), and ends with kExitStopped when Stop
/// reported "Stopped." and the log file got everything, else
/// kExitStopError. Either way, when a second SIGINT abandoned what the log
/// writer still held, standard error says how many bytes, and the status is
/// kExitStopError.
int RunMainWindow(const TCommandLine& line, TMainForm& form, TStopSignals& stopSignals);
