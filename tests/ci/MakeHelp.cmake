# `make help` (MAKE, the Makefile in SOURCE_DIR) lists every target that
# the Makefile declares .PHONY, once, each with what it does; install's line
# names the Makefile's default PREFIX, that it needs root, and another.
cmake_minimum_required(VERSION 3.25)

file(STRINGS ${SOURCE_DIR}/Makefile phony REGEX "^\\.PHONY:")
string(REGEX REPLACE "^\\.PHONY: *" "" phony "${phony}")
separate_arguments(phony)
list(SORT phony)

execute_process(COMMAND ${MAKE} -s -C ${SOURCE_DIR} help
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE ";" "," out "${out}")
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(listed "")
set(failures "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  make ([a-z]+) +[^ ].*$")
    list(APPEND listed ${CMAKE_MATCH_1})
  else()
    string(APPEND failures "not \"  make TARGET  what it does\": ${line}\n")
  endif()
endforeach()
list(SORT listed)
file(STRINGS ${SOURCE_DIR}/Makefile defaultPrefix REGEX "^PREFIX \\?= ")
string(REGEX REPLACE "^PREFIX \\?= *" "" defaultPrefix "${defaultPrefix}")
string(REGEX MATCH "\n  make install [^\n]*" install "\n${out}")
if(NOT install MATCHES " ${defaultPrefix}([^/a-z]|$)" OR NOT install MATCHES "root"
   OR NOT install MATCHES "PREFIX=[^ ]")
  string(APPEND failures "install's line does not say that ${defaultPrefix} needs root and how to "
    "give another PREFIX:${install}\n")
endif()
if(NOT status EQUAL 0 OR NOT listed STREQUAL phony OR NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}make help: status ${status}, lists\n  ${listed}\n"
    "the Makefile's targets are\n  ${phony}\n${err}")
endif()
