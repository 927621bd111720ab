# Shared by PkgConfigHost.cmake and FindPackageHost.cmake, which build the
# example host installed in PREFIX (HOST_SOURCE) with README's lines.
include(${DOCS_DIR}/ReadmeBlocks.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)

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
