# CheckInstalledHost(), for the tests that build the example host installed
# in PREFIX (HOST_SOURCE) with the lines of docs/building.md:
# PkgConfigHost.cmake includes it, and hosts.find_package runs it as its
# test step on HOST:
#   cmake -D README=... -D DOCS_DIR=... -D PLUGIN=... -D HOST=... -P InstalledHost.cmake
cmake_minimum_required(VERSION 3.25)
include(${DOCS_DIR}/ReadmeBlocks.cmake)

# CheckInstalledHost(<host> <plugin path>): the host, run with no arguments,
# prints what README says (its first ```text block), and the path that it
# loads from, compiled in as DICECUP_PLUGIN_PATH, is the given one: the
# installed plugin.
function(CheckInstalledHost host plugin)
  readme_block(${README} text expected)
  execute_process(COMMAND ${host} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${host}: status ${status}, printed:\n${out}${err}\nREADME says:\n${expected}")
  endif()
  file(STRINGS ${host} paths REGEX "dicecup[.]")
  if(NOT plugin IN_LIST paths)
    message(FATAL_ERROR "${host} does not hold the path ${plugin}, only ${paths}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  CheckInstalledHost(${HOST} ${PLUGIN})
endif()
