# wine-run on a stand-in for wine that gives up SILENT times (status 1,
# nothing printed), then prints OUT on its output and ERR on its error
# output and exits with STATUS.  wine-run must pass on what the last start
# printed and its status, with its arguments intact, having started it
# STARTS times and noted each start it made again.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(WORDKIT_WINE "${WORK_DIR}/wine")
set(WINE_RUN_LOG "${WORK_DIR}/wine-run.log")
file(WRITE "${WORDKIT_WINE}"
  "#!/bin/sh\n"
  "printf '%s/' \"$@\" >>'${WORK_DIR}/starts'\n"
  "echo >>'${WORK_DIR}/starts'\n"
  "[ $(wc -l <'${WORK_DIR}/starts') -le ${SILENT} ] && exit 1\n"
  "[ -n '${OUT}' ] && echo '${OUT}'\n"
  "[ -n '${ERR}' ] && echo '${ERR}' >&2\n"
  "exit ${STATUS}\n")
file(CHMOD "${WORDKIT_WINE}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
configure_file("${SOURCE}" "${WORK_DIR}/wine-run" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

execute_process(COMMAND "${WORK_DIR}/wine-run" program.exe "two words"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(STRINGS "${WORK_DIR}/starts" starts)
set(noted "")
if(EXISTS "${WINE_RUN_LOG}")
  file(STRINGS "${WINE_RUN_LOG}" noted)
endif()
list(LENGTH starts startCount)
list(LENGTH noted notedCount)
list(REMOVE_DUPLICATES starts)

set(failures "")
foreach(check
    "status|${status}|${STATUS}"
    "output|${out}|${OUT}"
    "error output|${err}|${ERR}"
    "starts|${startCount}|${STARTS}"
    "arguments|${starts}|program.exe/two words/"
    "noted starts|${notedCount}|${SILENT}")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 what)
  list(GET check 1 got)
  list(GET check 2 want)
  string(STRIP "${got}" got)
  if(NOT got STREQUAL want)
    string(APPEND failures "\n  ${what}: \"${got}\", not \"${want}\"")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "wine-run:${failures}")
endif()
