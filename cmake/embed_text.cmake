# Writes OUTPUT, a C++ file that defines `const std::string& FUNCTION()` (declared
# in HEADER) as the bytes of INPUT, up to the line CUT_BEFORE when it is given,
# in pieces small enough for any compiler's string literals.
file(READ ${INPUT} text)
if(DEFINED CUT_BEFORE)
  string(FIND "${text}" "\n${CUT_BEFORE}" end)
  if(end GREATER 0)
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
endif()
string(LENGTH "${text}" length)
set(pieces "")
set(start 0)
while(start LESS length)
  string(SUBSTRING "${text}" ${start} 8000 piece)
  string(APPEND pieces "    R\"tarnwick_text(${piece})tarnwick_text\",\n")
  math(EXPR start "${start} + 8000")
endwhile()
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT} "// Generated from ${input_name} by cmake/embed_text.cmake.
#include \"${HEADER}\"

#include <string_view>

const std::string& ${FUNCTION}() {
  static const std::string text = [] {
    static constexpr std::string_view pieces[] = {
${pieces}    };
    std::string whole;
    for (std::string_view piece : pieces) whole += piece;
    return whole;
  }();
  return text;
}
")
