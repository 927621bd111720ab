# Follows README from top to bottom as a newcomer types it: every ```sh
# and ```console block, in order, in one shell, in a copy of the source
# tree whose build/release and build/dev are the build folder BUILD_DIR.
# What each ```console block shows after its "$ " lines, and each ```text
# block right after a ```sh block, must be exactly what those commands
# print.  A command that fails stops the walk, as it would stop a reader.
#
# Lines that install packages (sudo, apt-get) or build (make) are not run:
# they would change the machine, or build what BUILD_DIR already holds.
# Whatever a block leaves behind (the current folder, the PATH) is what
# the next one starts from.  Last, every `man -l FILE` of README must name
# a file from where the walk ends.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
set(tree ${WORK_DIR}/tree)
file(MAKE_DIRECTORY ${WORK_DIR}/out ${WORK_DIR}/tmp)
file(COPY ${SOURCE_DIR}/ DESTINATION ${tree} REGEX "^${SOURCE_DIR}/(build|\\.git)$" EXCLUDE)
file(MAKE_DIRECTORY ${tree}/build)
file(CREATE_LINK ${BUILD_DIR} ${tree}/build/release SYMBOLIC)
file(CREATE_LINK ${BUILD_DIR} ${tree}/build/dev SYMBOLIC)

# The fenced blocks of README, in order: language, body, the line of its
# opening fence, and whether only blank lines part it from the block before.
file(READ ${README} text)
set(rest "\n${text}")
set(consumed 0)     # how much of "\n${text}" lies before rest
set(count 0)
while(TRUE)
  string(FIND "${rest}" "\n```" open)
  if(open LESS 0)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${open} gap)
  math(EXPR at "${consumed} + ${open} + 1")
  string(SUBSTRING "\n${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines lineNumber)
  # The fence line gives the language; the body runs to the next fence.
  string(SUBSTRING "${rest}" ${open} -1 rest)
  math(EXPR consumed "${consumed} + ${open}")
  string(REGEX MATCH "^\n```([^\n]*)\n" fence "${rest}")
  string(LENGTH "${fence}" fenceLength)
  set(language "${CMAKE_MATCH_1}")
  if(fenceLength EQUAL 0)
    message(FATAL_ERROR "${README}:${lineNumber}: a fence at the end of the file")
  endif()
  string(SUBSTRING "${rest}" ${fenceLength} -1 rest)
  math(EXPR consumed "${consumed} + ${fenceLength}")
  string(FIND "\n${rest}" "\n```" close)
  if(close LESS 0)
    message(FATAL_ERROR "${README}:${lineNumber}: a block that does not end")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} body)
  # Past the closing fence, to the newline that ends it.
  math(EXPR next "${close} + 3")
  string(SUBSTRING "${rest}" ${next} -1 rest)
  math(EXPR consumed "${consumed} + ${next}")

  math(EXPR count "${count} + 1")
  set(language${count} "${language}")
  set(body${count} "${body}")
  set(line${count} ${lineNumber})
  if(gap MATCHES "^[\n ]*$")
    set(adjacent${count} TRUE)
  else()
    set(adjacent${count} FALSE)
  endif()
endwhile()

# The walk, one shell script: each block's commands as one group whose
# output goes to a file of its own, so that a cd or an export carries on to
# the next block; "progress" names the last block that began.
set(script "set -e\n")
set(skippedLines "")
foreach(i RANGE 1 ${count})
  set(expected${i} "")
  set(commands "")
  # Its lines as a list: the semicolons of commands kept, the last line's
  # newline dropped.
  string(REGEX REPLACE "\n$" "" lines "${body${i}}")
  string(REPLACE ";" "\\;" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  if(language${i} STREQUAL "sh")
    set(at ${line${i}})
    foreach(command IN LISTS lines)
      math(EXPR at "${at} + 1")
      if(command MATCHES "^(sudo|apt-get|make)( |$)")
        string(APPEND skippedLines "  README:${at}: ${command}\n")
      else()
        string(APPEND commands "${command}\n")
      endif()
    endforeach()
  elseif(language${i} STREQUAL "console")
    foreach(command IN LISTS lines)
      if(command MATCHES "^\\$ (.*)")
        string(APPEND commands "${CMAKE_MATCH_1}\n")
      else()
        string(APPEND expected${i} "${command}\n")
      endif()
    endforeach()
    set(compare${i} ${i})
  elseif(language${i} STREQUAL "text" AND adjacent${i})
    math(EXPR previous "${i} - 1")
    if(previous GREATER 0 AND language${previous} STREQUAL "sh")
      set(expected${previous} "${body${i}}")
      set(compare${previous} ${i})
    endif()
  endif()
  if(language${i} MATCHES "^(sh|console)$")
    string(APPEND script "echo ${i} > '${WORK_DIR}/out/progress'\n{\n:\n${commands}} > '${WORK_DIR}/out/${i}' 2>&1\n")
  endif()
endforeach()
string(REGEX MATCHALL "`man -l [^`]+`" manCommands "${text}")
foreach(command IN LISTS manCommands)
  string(REGEX REPLACE "^`man -l (.*)`$" "\\1" page "${command}")
  string(APPEND script "echo 'man -l ${page}' > '${WORK_DIR}/out/progress'\ntest -r '${page}'\n")
endforeach()
string(APPEND script "echo done > '${WORK_DIR}/out/progress'\n")
file(WRITE ${WORK_DIR}/walk.sh "${script}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK_DIR}/tmp" sh ${WORK_DIR}/walk.sh
  WORKING_DIRECTORY ${tree}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)

set(failures "")
file(READ ${WORK_DIR}/out/progress progress)
string(STRIP "${progress}" progress)
if(NOT status EQUAL 0)
  if(progress MATCHES "^[0-9]+$")
    set(said "")
    if(EXISTS ${WORK_DIR}/out/${progress})
      file(READ ${WORK_DIR}/out/${progress} said)
    endif()
    string(APPEND failures "the block at README:${line${progress}} failed (status ${status}):\n"
      "${body${progress}}\nprinted:\n${said}${output}${errors}")
  else()
    string(APPEND failures "README's `${progress}` names no file in the folder the walk ends in\n")
  endif()
endif()
foreach(i RANGE 1 ${count})
  if(DEFINED compare${i} AND EXISTS ${WORK_DIR}/out/${i})
    file(READ ${WORK_DIR}/out/${i} printed)
    if(NOT printed STREQUAL expected${i})
      string(APPEND failures "the block at README:${line${i}} printed:\n${printed}"
        "where README:${line${compare${i}}} shows:\n${expected${i}}")
    endif()
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message("README followed in one shell; not run, as they install or build:\n${skippedLines}")
