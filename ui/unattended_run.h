#pragma once
// Runs the created main window as the command line asks: sets its controls
// as an operator would, and for unattended runs presses Start, later Stop,
// and tells how it went.

#include <optional>
#include <string>

#include "acquisition/acquisition_session.h"
#include "ui/command_line.h"

class TMainForm;
class TStopSignals;

/// For the window: selects the device, the ranges and the log choice of the
/// command line in the form, each as the operator's pick or click (a range
/// pick stores the ranges, as a click does). For a headless run: stores the
/// ranges it names. Either way sets how the run reports its log files. The
/// form must be in the stopped state. A usage error (UTF-8) when an option
/// names no device or range of the form; then nothing is selected or
/// stored, as every option is checked first.
std::optional<std::string> ApplyOptions(const TCommandLine& line, TMainForm& form);

/// What a headless run starts: the device, ranges and log of the command
/// line, with the window's for those it does not name (the first device
/// listed, the ranges restored, no log). After ApplyOptions() accepted it.
TStartRequest HeadlessRequest(const TCommandLine& line, const TMainForm& form);

/// The device list's entries, one UTF-8 line each.
std::string DeviceListText(const TMainForm& form);

/// Runs the application's loop for the form, with the stop signals attached
/// to it; returns the exit status.
/// Interactive (not line.Unattended()): until the window is closed; 0.
/// Unattended: presses Start once the loop runs; if it fails, ends with
/// kExitStartFailed. Otherwise acquires until line.Seconds have passed
/// (then presses Stop) or until the window is closed (SIGINT, SIGTERM and
/// SIGHUP close it; closing stops first), and ends with kExitStopped when Stop
/// reported "Stopped." and the log file got everything, else
/// kExitStopError. Either way, when a second SIGINT abandoned what the log
/// writer still held, standard error says how many bytes, and the status is
/// kExitStopError. With line.Headless and not line.Quiet, every status line appended to
/// LogMemo is written to standard output (UTF-8) at once, a write per line;
/// a line that cannot be written (a closed pipe) is dropped.
int RunMainWindow(const TCommandLine& line, TMainForm& form, TStopSignals& stopSignals);
