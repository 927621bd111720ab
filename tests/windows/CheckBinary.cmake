# Checks one shipped Windows binary as the loader will see it, from the
# headers that objdump -p prints:
#   - the file format (pei-i386 for PE32, pei-x86-64 for PE32+);
#   - the export table: exactly the NAME=ORDINAL pairs of EXPORTS, or no
#     exported name at all when EXPORTS is empty;
#   - the import table: only system DLLs, so the binary runs on a bare
#     Windows without any of the compiler's runtime DLLs beside it;
#   - the loader's protections in DllCharacteristics: DYNAMIC_BASE (with
#     base relocations, so that the image can be moved), NX_COMPAT, and on
#     PE32+ HIGH_ENTROPY_VA;
#   - the stack protector's check routine, linked in statically.
#
#   cmake -D OBJDUMP=... -D BINARY=... -D FORMAT=pei-i386
#         [-D EXPORTS=StatProc=1,FuncProc=2] -P CheckBinary.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable OBJDUMP BINARY FORMAT)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)
Run("${OBJDUMP}" -p "${BINARY}")
set(dump "${out}")
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

# Format and optional-header magic.
if(FORMAT STREQUAL "pei-i386")
  set(magic "010b[ \t]+\\(PE32\\)")
elseif(FORMAT STREQUAL "pei-x86-64")
  set(magic "020b[ \t]+\\(PE32\\+\\)")
else()
  message(FATAL_ERROR "unknown FORMAT ${FORMAT}")
endif()
if(NOT dump MATCHES "file format ([^;\n]+)")
  fail("no file format in the dump")
elseif(NOT CMAKE_MATCH_1 STREQUAL FORMAT)
  fail("file format is ${CMAKE_MATCH_1}, not ${FORMAT}")
endif()
if(NOT dump MATCHES "Magic[ \t]+${magic}")
  fail("optional header magic is not that of ${FORMAT}")
endif()

# Exports.  The [Ordinal/Name Pointer] table lists each exported name with
# its ordinal less the ordinal base.
set(base 1)
if(dump MATCHES "Ordinal Base[ \t]+([0-9]+)")
  set(base ${CMAKE_MATCH_1})
endif()
set(exported "")
set(inNameTable FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(inNameTable TRUE)
  elseif(inNameTable AND line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exported "${CMAKE_MATCH_2}=${ordinal}")
  elseif(inNameTable AND NOT line MATCHES "^[ \t]*$")
    set(inNameTable FALSE)
  endif()
endforeach()
list(SORT exported)
string(REPLACE "," ";" expected "${EXPORTS}")
list(SORT expected)
if(NOT exported STREQUAL expected)
  fail("exports are [${exported}], expected [${expected}]")
endif()

# Imports: KERNEL32, ADVAPI32 (where the stack protector's libssp takes a
# random canary from), the C runtime (msvcrt or the universal CRT) and the
# api-ms-win-* API sets; anything else (libgcc_s, libstdc++, libwinpthread,
# libssp) would have to be shipped beside the binary.
set(imported "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" name)
    list(APPEND imported "${name}")
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kernel32|advapi32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
      fail("imports ${name}, which is not a system DLL")
    endif()
  endif()
endforeach()
if(NOT imported)
  fail("no import table found")
endif()

# DllCharacteristics: objdump names each flag on a line of its own.
set(required DYNAMIC_BASE NX_COMPAT)
if(FORMAT STREQUAL "pei-x86-64")
  list(APPEND required HIGH_ENTROPY_VA)
endif()
if(NOT dump MATCHES "\nDllCharacteristics[ \t]+[0-9a-fA-F]+\n(([ \t]+[A-Z_]+\n)*)")
  fail("no DllCharacteristics in the dump")
endif()
string(REGEX MATCHALL "[A-Z_]+" characteristics "${CMAKE_MATCH_1}")
foreach(flag IN LISTS required)
  if(NOT flag IN_LIST characteristics)
    fail("DllCharacteristics [${characteristics}] lack ${flag}")
  endif()
endforeach()
if(NOT dump MATCHES "Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory" OR
   CMAKE_MATCH_1 MATCHES "^0+$")
  fail("no base relocations: the image cannot be moved despite DYNAMIC_BASE")
endif()

# The stack protector: its failure routine from libssp, in the symbol table
# (with the extra leading underscore of 32-bit symbols).
Run("${OBJDUMP}" -t "${BINARY}")
if(NOT out MATCHES "[ \t]_?__stack_chk_fail\n")
  fail("no __stack_chk_fail: built without the stack protector")
endif()

if(failures)
  message(FATAL_ERROR "${BINARY}:\n${failures}")
endif()
list(JOIN imported ", " imported)
list(JOIN characteristics " " characteristics)
message(STATUS "${BINARY}: ${FORMAT}; exports [${exported}]; imports ${imported}; ${characteristics}")
