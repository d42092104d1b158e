# Writes the bash completion: the options and the names of their values come
# from the program's --help, so that a new option needs no change here.
#   cmake -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=... -P completion.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()

set(options "")
set(value_names "")
# Lines as a list: the text's own ";" would split them further.
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" lines "${help}")
foreach(line IN LISTS lines)
  # An option's line: two spaces, then "-x, --name VALUE" or "--name", then
  # two spaces and the description.
  if(NOT line MATCHES "^  (-[^ ].*)$")
    continue()
  endif()
  string(REGEX REPLACE "  +.*" "" synopsis "${CMAKE_MATCH_1}")
  string(REPLACE ", " ";" names "${synopsis}")
  foreach(name IN LISTS names)
    if(name MATCHES "^(-[-A-Za-z0-9]+)([ =]([^ ]+))?$")
      list(APPEND options ${CMAKE_MATCH_1})
      if(NOT "${CMAKE_MATCH_3}" STREQUAL "")  # not if(CMAKE_MATCH_3): a value named N is false
        string(APPEND value_names "    ${CMAKE_MATCH_1}) echo '${CMAKE_MATCH_3}' ;;\n")
      endif()
    endif()
  endforeach()
endforeach()
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help lists no option")
endif()

list(JOIN options " " TARNWICK_OPTIONS)
string(REGEX REPLACE "\n$" "" TARNWICK_VALUE_NAMES "${value_names}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
