# Compiles small hosts against dicecup.h with the project's C compiler (no
# program is run, so this works for cross builds too):
#   clash_host.c            compiles: the header declares no Init of its own
#   clash_host.c, asking    fails on Init: DICECUP_DECLARE_EXPORTS declares
#   for the prototypes      them (so the case above is not passing by luck)
#   declared_exports.c      compiles when asked, and in the library's build:
#                           every prototype matches its pointer type
cmake_minimum_required(VERSION 3.25)

set(failures "")
# Compile(<source> <must compile: YES|NO> <flags>...)
function(Compile source mustCompile)
  execute_process(
    COMMAND ${COMPILER} -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only
            -I${INCLUDE_DIR} ${ARGN} ${SOURCE_DIR}/${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(what "${source} ${ARGN}")
  if(mustCompile AND NOT status EQUAL 0)
    string(APPEND failures "${what}: does not compile:\n${out}${err}\n")
  elseif(NOT mustCompile AND (status EQUAL 0 OR NOT err MATCHES "Init"))
    string(APPEND failures "${what}: status ${status}, expected an error about Init:\n${err}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

Compile(clash_host.c YES)
Compile(clash_host.c NO -DDICECUP_DECLARE_EXPORTS)
Compile(declared_exports.c YES -DDICECUP_DECLARE_EXPORTS)
Compile(declared_exports.c YES -DDICECUP_BUILDING)

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
