# Says why each test of the last CTest run in BUILD_DIR was skipped.
# CTest lists those tests as "(Skipped)" and shows no output of a test that
# passed or was skipped, so the reason each gave is only in its log.
#
#   cmake -D BUILD_DIR=build/dev -P cmake/SkippedTests.cmake
set(logs "${BUILD_DIR}/Testing/Temporary")
# "number:name" of every test that did not run, skipped or disabled.
if(NOT EXISTS "${logs}/LastTestsDisabled.log" OR NOT EXISTS "${logs}/LastTest.log")
  return()
endif()
file(STRINGS "${logs}/LastTestsDisabled.log" notRun)
if(NOT notRun)
  return()
endif()
file(READ "${logs}/LastTest.log" log)

message("\nWhy they did not run (ctest --test-dir ${BUILD_DIR} -V -R NAME shows one in full):")
foreach(entry IN LISTS notRun)
  string(REGEX REPLACE "^[0-9]+:" "" name "${entry}")
  set(reason "disabled, or its output was not logged")
  string(FIND "${log}" " Testing: ${name}\n" at)
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${log}" ${at} -1 record)
    string(FIND "${record}" "<end of output>" end)
    string(SUBSTRING "${record}" 0 ${end} output)
    # A GoogleTest skip: its message follows the "file:line: Skipped" line.
    string(FIND "${output}" ": Skipped\n" skip)
    if(skip GREATER_EQUAL 0)
      math(EXPR skip "${skip} + 10")
      string(SUBSTRING "${output}" ${skip} -1 reason)
      string(FIND "${reason}" "\n[  SKIPPED ]" reasonEnd)
      string(SUBSTRING "${reason}" 0 ${reasonEnd} reason)
    # A script's skip: a line that says "skipped".
    elseif(output MATCHES "\n([^\n]*[Ss]kipped[^\n]*)")
      set(reason "${CMAKE_MATCH_1}")
    else()
      set(reason "it printed no reason")
    endif()
  endif()
  string(STRIP "${reason}" reason)
  string(REPLACE "\n" "\n      " reason "${reason}")
  message("  ${name}\n      ${reason}")
endforeach()
