# Writes OUTPUT, a C++ file that defines HelpMarkdown() as README.md's
# sections for users (up to its "## Layout"), in pieces small enough for any
# compiler's string literals.
file(READ ${INPUT} text)
string(FIND "${text}" "\n## Layout" end)
if(end GREATER 0)
  string(SUBSTRING "${text}" 0 ${end} text)
endif()
string(LENGTH "${text}" length)
set(pieces "")
set(start 0)
while(start LESS length)
  string(SUBSTRING "${text}" ${start} 8000 piece)
  string(APPEND pieces "    R\"tarnwick_help(${piece})tarnwick_help\",\n")
  math(EXPR start "${start} + 8000")
endwhile()
file(WRITE ${OUTPUT} "// Generated from README.md by ui/embed_help.cmake.
#include \"ui/help_text.h\"

#include <string_view>

std::string HelpMarkdown() {
  static constexpr std::string_view pieces[] = {
${pieces}  };
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}
")
