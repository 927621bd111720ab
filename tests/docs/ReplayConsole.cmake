# Replays the first ```console block of README: its "$ " lines run in one
# shell, in a fresh folder, with the built programs on PATH; what they print
# must be exactly the other lines of the block.
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeBlocks.cmake)
readme_block(${README} console session)

string(REPLACE ";" "\\;" session "${session}")
string(REPLACE "\n" ";" lines "${session}")
set(script "set -e\n")
set(expected "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\$ (.*)")
    string(APPEND script "${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    string(APPEND expected "${line}\n")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
file(WRITE ${WORK_DIR}/session.sh "${script}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${PROGRAM_DIR}:$ENV{PATH}" sh ${WORK_DIR}/session.sh
  WORKING_DIRECTORY ${WORK_DIR}/run
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "status ${status}\nprinted:\n${output}${errors}\nexpected:\n${expected}")
endif()
