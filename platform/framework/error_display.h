#pragma once
// The default error display for an exception that leaves an event handler.

#include <exception>
#include <string>

/// The application title of a program file: its name without the folder,
/// cut at the first ".", every character after the first in lower case.
/// The path is UTF-8 (a file name); the title is Windows-1252.
std::string ApplicationTitleFromPath(const std::string& path);
/// The title of the running program (from /proc/self/exe).
std::string ProgramTitle();

/// The text of an error: its message, with "." appended when the message's
/// last character has a higher code than ".".
std::string ErrorDisplayText(const std::string& message);
/// The message of any exception; "Out of memory" for std::bad_alloc.
std::string ExceptionMessage(const std::exception& e);

/// What the system said of an error (Exception::Cause(), or a plain file's
/// EPlainFileError::Cause()); empty when nothing more is known.
std::string ExceptionCause(const std::exception& e);

/// A modal stop box with an OK button: ErrorDisplayText(message), titled
/// title, and the cause, when there is one, on a line of its own below.
void ShowErrorDisplay(const std::string& message, const std::string& title, const std::string& cause = {});

/// A box's text: the seeded text, then the cause below it, if any.
std::string WithCause(const std::string& text, const std::string& cause);
