#pragma once
// The program's help: README.md's sections for users, built into the
// program so that F1 needs no network and no file beside it.

#include <string>

/// Markdown, UTF-8.
const std::string& HelpMarkdown();
