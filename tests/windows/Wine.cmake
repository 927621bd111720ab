# Starts or stops the wine server that runs the tests of a cross build.
#
#   cmake -D WINE=/usr/lib/wine/wine64 -D ACTION=start|stop -P Wine.cmake
#
# Every wine process needs a server, and the first one starts it together
# with the prefix's background services, which then hold on to that
# process's output pipes: CTest would wait for them to exit after each test
# and pay a cold start for the next.  So one server is started here, kept
# for half a minute past its last client and detached from every pipe; the
# tests then only connect to it.  WINEPREFIX and WINEDEBUG come from the
# environment (the test preset sets them).
if(NOT WINE OR NOT ACTION)
  message(FATAL_ERROR "WINE and ACTION must be set")
endif()
get_filename_component(wineDir "${WINE}" DIRECTORY)
set(wineserver "${wineDir}/wineserver")

# The output goes to a file, not a pipe the server's children would keep
# open, and is shown when the command fails.
function(RunDetached)
  set(log "${CMAKE_CURRENT_BINARY_DIR}/wine-${ACTION}.log")
  execute_process(COMMAND ${ARGN}
    INPUT_FILE /dev/null
    OUTPUT_FILE "${log}"
    ERROR_FILE "${log}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(READ "${log}" output)
    message(FATAL_ERROR "${ARGN}: ${status}\n${output}")
  endif()
endfunction()

if(ACTION STREQUAL "start")
  # The server runs in the prefix folder, so it must exist before it starts.
  if(DEFINED ENV{WINEPREFIX})
    file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
  endif()
  # -p30 is refused while a server of the prefix runs: one left by a suite
  # stopped at its first failure, or one that a test program's listing
  # started just before.  Nothing of this suite runs yet, so it goes.
  execute_process(COMMAND "${wineserver}" -k INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  RunDetached("${wineserver}" -p30)
  RunDetached("${WINE}" wineboot)
elseif(ACTION STREQUAL "stop")
  RunDetached("${wineserver}" -k)
else()
  message(FATAL_ERROR "unknown ACTION ${ACTION}")
endif()
