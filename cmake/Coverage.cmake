# Line and branch coverage of the product code by the test suite (gcc's
# --coverage, reported by gcovr): the coverage preset and `make coverage`.
#
#   coverage-reset   deletes the counts of earlier runs, before the suite
#   coverage-report  build/coverage/coverage/index.html, and a summary per
#                    deliverable on the terminal
#
# Every unit is instrumented; the report keeps lexiloom/ and dicecup/ only.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "WORDKIT_COVERAGE needs gcc (gcov counts, gcovr report)")
endif()
find_program(GCOVR_EXECUTABLE gcovr REQUIRED)

# Atomic counter updates: the host tests call the plugin from several
# threads at once, and plain increments then lose counts or wrap.
add_compile_options(--coverage -fprofile-update=atomic)
add_link_options(--coverage)

add_custom_target(coverage-reset
  COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR} -D MODE=reset
          -P ${PROJECT_SOURCE_DIR}/cmake/CoverageReport.cmake
  COMMENT "Deleting the coverage counts of earlier runs"
  VERBATIM)
add_custom_target(coverage-report
  COMMAND ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
          -D GCOVR=${GCOVR_EXECUTABLE} -D MODE=report
          -P ${PROJECT_SOURCE_DIR}/cmake/CoverageReport.cmake
  VERBATIM)
