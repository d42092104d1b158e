#pragma once
// A text to read (the program's help) in a window of its own: Markdown
// drawn as rich text, links opened in the window only when they point into
// the text itself (nothing goes to the network). Escape and Ctrl+W close it.

#include <QPointer>
#include <QWidget>
#include <map>
#include <string>

/// The document windows by title; whoever keeps them deletes them before
/// the QApplication goes.
using TQtDocumentWindows = std::map<std::string, QPointer<QWidget>>;

/// Shows the window for title, filled with markdown (UTF-8), and raises it;
/// one window per title, kept in windows.
void ShowQtDocumentWindow(TQtDocumentWindows& windows, const std::string& title, const std::string& markdown);
