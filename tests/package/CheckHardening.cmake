# Checks the hardening of one ELF binary as built, from what readelf and
# objdump show of it:
#   pie             a program is position independent (ELF type DYN, PIE flag)
#   relro           a GNU_RELRO segment: relocated data is made read-only
#   bindnow         immediate binding (BIND_NOW or NOW), so all of the GOT
#                   falls under RELRO
#   stack-protector __stack_chk_fail is imported: some function has a canary
#   fortify         in an optimised build, a binary that imports functions of
#                   libc that have checked variants imports one of those
#                   (__*_chk); the list comes from LIBC itself
#   cf-protection   on x86, each function of ENTRIES starts with an end-branch
#                   instruction, as -fcf-protection makes every function that
#                   may be called indirectly
#   compile-options where GCC recorded its options in the debug information
#                   (-grecord-gcc-switches, on with -g), every compile unit
#                   was compiled with -fstack-protector-strong,
#                   -fstack-clash-protection and -fcf-protection
#
# EXPECT=hardened (the default) fails when a check fails.  EXPECT=unhardened
# is for a control binary built with every protection off: it fails unless
# every check that applies finds its property missing.
#
#   cmake -D READELF=... -D OBJDUMP=... -D BINARY=... -D KIND=program|plugin
#         -D ENTRIES=main[,...] -D OPTIMISED=ON|OFF -D LIBC=.../libc.so.6
#         [-D EXPECT=unhardened] -P CheckHardening.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable READELF OBJDUMP BINARY KIND ENTRIES LIBC)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
if(NOT EXPECT)
  set(EXPECT hardened)
endif()

function(Dump tool)
  execute_process(COMMAND ${tool} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} ${ARGN}: status ${status}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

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

Dump(${READELF} -hlW ${BINARY})
set(headers "${out}")
Dump(${READELF} -dW ${BINARY})
set(dynamic "${out}")
Dump(${READELF} --dyn-syms -W ${BINARY})
string(REGEX MATCHALL "UND ([A-Za-z0-9_]+)" imports "${out}")
list(TRANSFORM imports REPLACE "^UND " "")

if(KIND STREQUAL "program")
  set(pie FALSE)
  if(headers MATCHES "Type: +DYN " AND dynamic MATCHES "\\(FLAGS_1\\)[^\n]* PIE")
    set(pie TRUE)
  endif()
  Note(pie pie "ELF type DYN with the PIE flag")
endif()

set(relro FALSE)
if(headers MATCHES "\n +GNU_RELRO ")
  set(relro TRUE)
endif()
Note(relro relro "GNU_RELRO segment")

set(bindnow FALSE)
if(dynamic MATCHES "\\(BIND_NOW\\)|\\(FLAGS\\)[^\n]* BIND_NOW|\\(FLAGS_1\\)[^\n]* NOW")
  set(bindnow TRUE)
endif()
Note(bindnow bindnow "BIND_NOW or NOW in the dynamic section")

set(canary FALSE)
if("__stack_chk_fail" IN_LIST imports)
  set(canary TRUE)
endif()
Note(stack-protector canary "__stack_chk_fail imported")

if(OPTIMISED)
  Dump(${READELF} --dyn-syms -W ${LIBC})
  string(REGEX MATCHALL " __([A-Za-z0-9_]+)_chk@" checked "${out}")
  list(TRANSFORM checked REPLACE "^ __(.*)_chk@$" "\\1")
  set(plain "")
  set(fortified "")
  foreach(name IN LISTS checked)
    if(name IN_LIST imports)
      list(APPEND plain ${name})
    endif()
    if("__${name}_chk" IN_LIST imports)
      list(APPEND fortified __${name}_chk)
    endif()
  endforeach()
  set(fortify TRUE)
  if(plain AND NOT fortified)
    set(fortify FALSE)
  endif()
  if(NOT plain AND NOT fortified)
    set(detail "no libc function with a checked variant is imported")
  else()
    set(detail "checked [${fortified}], unchecked [${plain}]")
  endif()
  Note(fortify fortify "${detail}")
endif()

# End-branch instructions exist on x86 only.
if(headers MATCHES "Machine: +Advanced Micro Devices X86-64")
  set(endbr endbr64)
elseif(headers MATCHES "Machine: +Intel 80386")
  set(endbr endbr32)
endif()
if(endbr)
  Dump(${OBJDUMP} -d --no-show-raw-insn ${BINARY})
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
