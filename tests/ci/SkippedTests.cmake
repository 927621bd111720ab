# cmake/SkippedTests.cmake (SCRIPT) on the logs of a made-up CTest run in
# WORK_DIR: a GoogleTest skip, a script's skip and a disabled test, each
# named with the reason it gave.
cmake_minimum_required(VERSION 3.25)

set(logs ${WORK_DIR}/Testing/Temporary)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${logs})
file(WRITE ${logs}/LastTestsDisabled.log "2:Run.AsOtherUser\n3:package.deb\n4:old.case\n")
# Records as CTest writes them, cut short.
set(header "----------------------------------------------------------")
file(WRITE ${logs}/LastTest.log "Start testing
1/4 Testing: Run.Plain
Output:
${header}
[  PASSED  ] 1 test.
<end of output>
Test Passed.
2/4 Testing: Run.AsOtherUser
2/4 Test: Run.AsOtherUser
Output:
${header}
[ RUN      ] Run.AsOtherUser
tests/run_test.cpp:12: Skipped
root may write into any file:
a mode of 0444 stops nobody

[  SKIPPED ] Run.AsOtherUser (1 ms)
<end of output>
Test Pass Reason:
Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]
3/4 Testing: package.deb
3/4 Test: package.deb
Output:
${header}
skipped: dpkg-deb not found
<end of output>
Test Pass Reason:
Skip regular expression found in output. Regex=[skipped: [a-z-]+ not found]
")

# The report as text alone: at a terminal CMake colours message() output,
# and GNU make tells its children they are at one (MAKE_TERMOUT,
# MAKE_TERMERR) even when their output goes to a pipe, as here.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKE_TERMOUT --unset=MAKE_TERMERR --unset=CLICOLOR_FORCE CLICOLOR=0
          ${CMAKE_COMMAND} -D BUILD_DIR=${WORK_DIR} -P ${SCRIPT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "
Why they did not run (ctest --test-dir ${WORK_DIR} -V -R NAME shows one in full):
  Run.AsOtherUser
      root may write into any file:
      a mode of 0444 stops nobody
  package.deb
      skipped: dpkg-deb not found
  old.case
      disabled, or its output was not logged
")
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL expected)
  message(FATAL_ERROR "status ${status}, printed:\n${out}${err}expected:\n${expected}")
endif()
