# Checks the hardening of one ELF binary as built.  devscripts'
# hardening-check reads PIE, the stack protector, fortified libc calls,
# RELRO and immediate binding off it.  It runs with --nocfprotection:
# Debian 12's Scrt1.o, crti.o and crtn.o carry no IBT or SHSTK property,
# so the linker leaves it out of every binary however its own code was
# compiled; and with --nofortify where the build is not optimised, as
# glibc fortifies only there.  Two checks of what hardening-check cannot
# see stay here, read with objdump and readelf:
#   cf-protection   on x86, each function of ENTRIES starts with an end-branch
#                   instruction, as -fcf-protection makes every function that
#                   may be called indirectly
#   compile-options where GCC recorded its options in the debug information
#                   (-grecord-gcc-switches, on with -g), every compile unit
#                   was compiled with -fstack-protector-strong,
#                   -fstack-clash-protection and -fcf-protection (stack clash
#                   probes show only in frames of a page or more, which
#                   hardening-check reports as unknown)
#
# EXPECT=hardened (the default) fails when hardening-check or a check here
# fails.  EXPECT=unhardened is for a control binary built with every
# protection off: it fails unless hardening-check exits 1 with no "yes"
# and every check here finds its property missing.
#
#   cmake -D HARDENING_CHECK=... -D READELF=... -D OBJDUMP=... -D BINARY=...
#         -D ENTRIES=main[,...] -D OPTIMISED=ON|OFF [-D EXPECT=unhardened]
#         -P CheckHardening.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT HARDENING_CHECK)
  message("skipped: hardening-check not found (devscripts)")
  return()
endif()
foreach(variable READELF OBJDUMP BINARY ENTRIES)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
if(NOT EXPECT)
  set(EXPECT hardened)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)

set(passed "")
set(lost "")
# Note(check condition detail): records one check's result.
macro(Note check condition detail)
  if(${condition})
    list(APPEND passed ${check})
    message("ok      ${check}: ${detail}")
  else()
    list(APPEND lost ${check})
    message("LOST    ${check}: ${detail}")
  endif()
endmacro()

set(options --nocfprotection)
if(NOT OPTIMISED)
  list(APPEND options --nofortify)
endif()
execute_process(COMMAND ${HARDENING_CHECK} ${options} ${BINARY}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE ";" " " shown "${options}")
message("hardening-check ${shown}: status ${status}\n${out}${err}")
# Its verdict as one check: held when it exits 0; for the control, also
# unless it exits 1 with no "yes" (2 is an error of its own).
set(held FALSE)
if(status EQUAL 0 OR (EXPECT STREQUAL "unhardened" AND (NOT status EQUAL 1 OR out MATCHES ": yes")))
  set(held TRUE)
endif()
Note(hardening-check held "status ${status}")

Run(${READELF} -hW ${BINARY})
set(headers "${out}")

# End-branch instructions exist on x86 only.
if(headers MATCHES "Machine: +Advanced Micro Devices X86-64")
  set(endbr endbr64)
elseif(headers MATCHES "Machine: +Intel 80386")
  set(endbr endbr32)
endif()
if(endbr)
  Run(${OBJDUMP} -d --no-show-raw-insn ${BINARY})
  set(disassembly "${out}")
  string(REPLACE "," ";" entries "${ENTRIES}")
  set(marked TRUE)
  set(detail "")
  foreach(entry IN LISTS entries)
    if(NOT disassembly MATCHES "<${entry}>:\n +[0-9a-f]+:[ \t]+([a-z0-9]+)")
      message(FATAL_ERROR "${BINARY}: no function ${entry} in the disassembly")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL endbr)
      set(marked FALSE)
    endif()
    list(APPEND detail "${entry}: ${CMAKE_MATCH_1}")
  endforeach()
  list(JOIN detail ", " detail)
  Note(cf-protection marked "first instructions ${detail}")
endif()

# Options that leave nothing else to see in the binary (stack clash probes
# appear only in functions with frames of a page or more).  The last of
# each family on a command line wins.
execute_process(COMMAND ${READELF} --debug-dump=info ${BINARY}
  OUTPUT_VARIABLE out ERROR_QUIET)
string(REGEX MATCHALL "DW_AT_producer[^\n]*: GNU [^\n]*" producers "${out}")
list(REMOVE_DUPLICATES producers)
if(producers)
  set(compiled TRUE)
  set(detail "")
  foreach(producer IN LISTS producers)
    string(REGEX REPLACE ".*: (GNU [^ ]+ [^ ]+).*" "\\1" compiler "${producer}")
    foreach(family stack-protector stack-clash-protection cf-protection)
      string(REGEX MATCHALL " -f(no-)?${family}([-=][a-z]+)?" options "${producer}")
      set(last "no -f${family}")
      if(options)
        list(POP_BACK options last)
        string(STRIP "${last}" last)
      endif()
      if(NOT last MATCHES "^-f(stack-protector-(strong|all)|stack-clash-protection|cf-protection(=full)?)$")
        set(compiled FALSE)
        list(APPEND detail "${compiler}: ${last}")
      endif()
    endforeach()
  endforeach()
  list(LENGTH producers count)
  if(compiled)
    set(detail "${count} distinct GCC command lines")
  else()
    list(REMOVE_DUPLICATES detail)
    list(JOIN detail "; " detail)
  endif()
  Note(compile-options compiled "${detail}")
else()
  message("skipped compile-options: no GCC command lines in the debug information")
endif()

if(EXPECT STREQUAL "hardened")
  if(lost)
    message(FATAL_ERROR "${BINARY}: lost ${lost}")
  endif()
elseif(EXPECT STREQUAL "unhardened")
  if(passed)
    message(FATAL_ERROR "${BINARY} is built without protections, yet these checks pass: ${passed}")
  endif()
else()
  message(FATAL_ERROR "unknown EXPECT ${EXPECT}")
endif()
