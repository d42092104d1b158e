# Writes OUTPUT, a C++ file that defines PageHtml() as the bytes of INPUT,
# in pieces small enough for any compiler's string literals.
file(READ ${INPUT} text)
string(LENGTH "${text}" length)
set(pieces "")
set(start 0)
while(start LESS length)
  string(SUBSTRING "${text}" ${start} 8000 piece)
  string(APPEND pieces "    R\"tarnwick_page(${piece})tarnwick_page\",\n")
  math(EXPR start "${start} + 8000")
endwhile()
file(WRITE ${OUTPUT} "// Generated from serve/page.html by serve/embed_page.cmake.
#include \"serve/page_html.h\"

#include <string_view>

const std::string& PageHtml() {
  static const std::string page = [] {
    static constexpr std::string_view pieces[] = {
${pieces}    };
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
  }();
  return page;
}
")
