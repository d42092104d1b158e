#pragma once
// The main window's menu bar, above the seeded controls, which it leaves as
// they are: File (Quit, Ctrl+Q), Device (the device settings dialog,
// Ctrl+L) and Help (the help window, F1; the About box). Its shortcut keys
// use Ctrl or a function key: every Alt+letter stays the controls'.

#include <string>

class TMainForm;

/// Gives the form its menu bar; before the form is first shown.
/// `libraries` names what the About box lists beside the program's own
/// (the drawing libraries and their versions).
void AddMainMenu(TMainForm& form, std::string libraries);

/// The form's title with the device library in use: "Tarnwick" for the
/// simulator, "Tarnwick – sigrok library" and the like otherwise.
void ShowDeviceLibraryInTitle(TMainForm& form);

/// A window started on the simulator because the stored library could not
/// be loaded: says why in the status log and, once the window shows, in a box.
void ReportStoredLibraryFailure(TMainForm& form, const std::string& problem);

/// The About box's text (Windows-1252).
std::string AboutText(const std::string& libraries);
