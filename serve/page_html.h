#pragma once
// The live page (serve/page.html), built into the program.

#include <string>

const std::string& PageHtml();
