# Line and branch coverage of the product code by the test suite (gcc's
# --coverage, reported by gcovr): the coverage presets and `make coverage`.
# The native build counts the Linux suite; the coverage-windows build, cross
# built with mingw-w64's gcc, counts the Windows suite run under wine, whose
# programs write their counts beside their objects as native ones do.
#
#   coverage-reset      deletes the counts of earlier runs, before the suite
#   coverage-tracefile  this build's counts of lexiloom/ and dicecup/ as a
#                       gcovr JSON file, build/<preset>/coverage/tracefile.json
#   coverage-report     this build's tracefile merged with those named in
#                       WORDKIT_COVERAGE_TRACEFILES (the coverage preset
#                       names the Windows build's): an HTML report in
#                       build/<preset>/coverage/index.html, and a summary
#                       per deliverable on the terminal
#
# Every unit is instrumented; the report keeps lexiloom/ and dicecup/ only.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "WORDKIT_COVERAGE needs gcc (gcov counts, gcovr report)")
endif()
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "WORDKIT_COVERAGE on a cross build needs its tests to run: "
    "no emulator runs them here (see the warning above)")
endif()
find_program(GCOVR_EXECUTABLE gcovr REQUIRED)

# The gcov of the compiler that wrote the notes: the compiler's name with
# gcov for g++ (x86_64-w64-mingw32-g++-posix gives
# x86_64-w64-mingw32-gcov-posix, c++ gives gcov).
get_filename_component(compilerName "${CMAKE_CXX_COMPILER}" NAME)
string(REGEX REPLACE "[cg]\\+\\+" "gcov" gcovName "${compilerName}")
find_program(WORDKIT_GCOV NAMES "${gcovName}" gcov REQUIRED
  DOC "gcov that reads this build's counts")

# The report reads which objects the build makes from
# compile_commands.json (cmake/CoverageReport.cmake).
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

set(WORDKIT_COVERAGE_TRACEFILES "" CACHE STRING
  "Tracefiles (gcovr JSON) of other coverage builds, merged into this build's report")

# Atomic counter updates: the host tests call the plugin from several
# threads at once, and plain increments then lose counts or wrap.
add_compile_options(--coverage -fprofile-update=atomic)
add_link_options(--coverage)

set(coverageScript
  ${CMAKE_COMMAND} -D BUILD_DIR=${PROJECT_BINARY_DIR} -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
  -D GCOVR=${GCOVR_EXECUTABLE} -D GCOV=${WORDKIT_GCOV})
add_custom_target(coverage-reset
  COMMAND ${coverageScript} -D MODE=reset -P ${PROJECT_SOURCE_DIR}/cmake/CoverageReport.cmake
  COMMENT "Deleting the coverage counts of earlier runs"
  VERBATIM)
add_custom_target(coverage-tracefile
  COMMAND ${coverageScript} -D MODE=tracefile -P ${PROJECT_SOURCE_DIR}/cmake/CoverageReport.cmake
  COMMENT "Writing this build's coverage tracefile"
  VERBATIM)
add_custom_target(coverage-report
  COMMAND ${coverageScript} -D MODE=report "-DTRACEFILES=${WORDKIT_COVERAGE_TRACEFILES}"
          -P ${PROJECT_SOURCE_DIR}/cmake/CoverageReport.cmake
  VERBATIM)
add_dependencies(coverage-report coverage-tracefile)
