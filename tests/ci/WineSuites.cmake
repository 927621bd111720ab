# The end of make windows, cmake/WineSuites.cmake (SCRIPT), on the caches
# of two made-up Windows build folders in WORK_DIR, as cmake/WineRunner.cmake
# leaves them: the x86_64 one, then the i686 one, each with the reason its
# wine could not start, or none where the suite ran (MISSING_64, MISSING_32).
# EXPECT: the lines it must print, by regular expression, "|" between them.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
foreach(bits 64 32)
  file(WRITE ${WORK_DIR}/${bits}/CMakeCache.txt
    "WORDKIT_WINE:FILEPATH=/usr/lib/wine/wine\nWORDKIT_WINE_BITS:INTERNAL=${bits}\n"
    "WORDKIT_WINE_MISSING:INTERNAL=${MISSING_${bits}}\n")
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKE_TERMOUT --unset=MAKE_TERMERR --unset=CLICOLOR_FORCE CLICOLOR=0
          ${CMAKE_COMMAND} "-DBUILD_DIRS=${WORK_DIR}/64;${WORK_DIR}/32" -P ${SCRIPT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE ";" "," said "${out}${err}")
string(REGEX MATCHALL "[^\n]+" lines "${said}")
string(REPLACE "|" ";" expected "${EXPECT}")
list(LENGTH lines count)
list(LENGTH expected wanted)
set(failures "")
if(NOT status EQUAL 0 OR NOT count EQUAL wanted)
  set(failures "status ${status}, ${count} lines, not ${wanted}\n")
endif()
foreach(line pattern IN ZIP_LISTS lines expected)
  if(DEFINED line AND DEFINED pattern AND NOT line MATCHES "^${pattern}$")
    string(APPEND failures "a line does not match\n  ${pattern}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}it printed:\n${out}${err}")
endif()
