# Checks that the plugin's exports run no locked instruction and no fence on
# x86: their own code and every function of the plugin that they reach by a
# direct call or jump.  Calls through a pointer (the C library, the system
# DLLs) and through the PLT lead out of the plugin and are not followed.
# A lock prefix, or an xchg with a memory operand (locked by the processor
# whether prefixed or not), costs a bus lock or a full barrier on every
# call; the relaxed atomics of the seed and the status code compile to plain
# loads and stores.
#
#   cmake -D OBJDUMP=... -D BINARY=... -D EXPORTS=Init,CommandProc,FuncProc,StatProc
#         -P CheckNoLockedInstructions.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable OBJDUMP BINARY EXPORTS)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${BINARY}"
  OUTPUT_VARIABLE dump
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${BINARY} failed: ${errors}")
endif()

# One body per function, keyed by its symbol: "ADDRESS <NAME>:" opens it.
# Semicolons would split the lines of a body into list elements.
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(name "")
set(functions "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
    set(name "${CMAKE_MATCH_1}")
    list(APPEND functions "${name}")
    set("body_${name}" "")
  elseif(name AND line MATCHES "^ *[0-9a-f]+:[ \t]+(.+)$")
    string(APPEND "body_${name}" "${CMAKE_MATCH_1}\n")
  endif()
endforeach()

# PE symbols of 32-bit code carry a leading underscore.
string(REPLACE "," ";" queue "${EXPORTS}")
set(seen "")
set(failures "")
while(queue)
  list(POP_FRONT queue function)
  if(NOT function IN_LIST functions AND "_${function}" IN_LIST functions)
    set(function "_${function}")
  endif()
  if(function IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${function}")
  if(NOT function IN_LIST functions OR "${body_${function}}" STREQUAL "")
    string(APPEND failures "  ${function}: no code in the disassembly\n")
    continue()
  endif()
  string(REPLACE "\n" ";" instructions "${body_${function}}")
  foreach(instruction IN LISTS instructions)
    if(instruction MATCHES "(^|[ \t])lock[ \t]" OR
       instruction MATCHES "^xchg[a-z]*[ \t].*\\(" OR
       instruction MATCHES "^[lms]fence")
      string(APPEND failures "  ${function}: ${instruction}\n")
    elseif(instruction MATCHES "^(call|jmp)[a-z]*[ \t]+[0-9a-f]+ <([^>+@]+)>$")
      list(APPEND queue "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endwhile()

if(failures)
  message(FATAL_ERROR "${BINARY}: locked instructions or fences where the exports run:\n${failures}")
endif()
list(JOIN seen ", " seen)
message(STATUS "${BINARY}: no locked instruction or fence in ${seen}")
