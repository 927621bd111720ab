# Renders each manual page in PAGES with groff, every warning enabled, and
# fails on any diagnostic, or on a line of its text (as the Windows zip
# ships it, cmake/ManPageText.cmake) too wide for an 80-column terminal.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ManPageText.cmake)

find_program(GROFF groff)
if(NOT GROFF)
  message("skipped: groff not found")
  return()
endif()

set(failures "")
foreach(page IN LISTS PAGES)
  get_filename_component(name ${page} NAME)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${page}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    string(APPEND failures "${name}: groff status ${status}\n${out}${err}")
  endif()

  # Plain ASCII without bold or underlining, so bytes are columns.
  ManPageText(${GROFF} ${page} text)
  # Lines go through a CMake list: no semicolons in it, widths unchanged.
  string(REPLACE ";" "," text "${text}")
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" width)
    if(width GREATER 80)
      string(APPEND failures "${name}: ${width} columns: ${line}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "manual pages:\n${failures}")
endif()
message("manual pages render without warnings: ${PAGES}")
