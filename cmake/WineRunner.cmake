# Which wine runs the test executables of a Windows cross build here.
#
# WORDKIT_WINE names the runner: the environment variable of that name when
# it is set at configure time, else the cache variable, else Debian's own
# wine for the target's width (/usr/lib/wine/wine64 from wine64, or
# /usr/lib/wine/wine from wine32:i386 on a machine that can run 32-bit
# code).  The runner is tried once at configure time; when it cannot start
# here, CMAKE_CROSSCOMPILING_EMULATOR stays empty, so the tests that need it
# are not registered and only the checks of the binaries as files remain,
# and a warning says which wine is missing and how to get one.
if(NOT CMAKE_CROSSCOMPILING OR NOT WIN32)
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(defaultWine /usr/lib/wine/wine)
else()
  set(defaultWine /usr/lib/wine/wine64)
endif()
set(WORDKIT_WINE "${defaultWine}" CACHE FILEPATH
  "wine that runs the Windows tests (the WORDKIT_WINE environment variable wins)")
if(NOT "$ENV{WORDKIT_WINE}" STREQUAL "")
  set(WORDKIT_WINE "$ENV{WORDKIT_WINE}" CACHE FILEPATH
    "wine that runs the Windows tests (the WORDKIT_WINE environment variable wins)" FORCE)
endif()

# A 32-bit wine installed on a machine that runs only 64-bit code is there
# but cannot start, so the runner is started, not just looked for.  The
# kernel refuses to execute it, and the shell that then takes it for a
# script stumbles over its first bytes ("Syntax error").
execute_process(COMMAND "${WORDKIT_WINE}" --version
  RESULT_VARIABLE wineStatus
  OUTPUT_VARIABLE wineVersion
  ERROR_VARIABLE wineError
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_STRIP_TRAILING_WHITESPACE
  TIMEOUT 120)
# Whether the tests run, and why not, for make windows to say at its end
# (cmake/WineSuites.cmake).
math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
set(WORDKIT_WINE_BITS ${bits} CACHE INTERNAL "the width of the programs the Windows tests' wine runs")
set(WORDKIT_WINE_MISSING "" CACHE INTERNAL "why the wine that runs the Windows tests cannot start, or empty")
if(wineStatus EQUAL 0)
  message(STATUS "Windows tests run under ${WORDKIT_WINE} (${wineVersion})")
  # The tests start their programs through wine-run, which makes again a
  # start that wine gave up on before the program ran.
  set(WINE_RUN_LOG "${CMAKE_BINARY_DIR}/wine-run.log")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${CMAKE_BINARY_DIR}/wine-run"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
  return()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "")

if(NOT EXISTS "${WORDKIT_WINE}")
  set(why "${WORDKIT_WINE} does not exist")
elseif(wineError MATCHES "Syntax error|Exec format error|cannot execute binary file")
  set(why "${WORDKIT_WINE} is there, but this machine cannot execute it")
else()
  set(why "${WORDKIT_WINE} cannot start here (${wineStatus}: ${wineError})")
endif()
set(WORDKIT_WINE_MISSING "${why}" CACHE INTERNAL "why the wine that runs the Windows tests cannot start, or empty")

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  get_filename_component(wineKit "${PROJECT_SOURCE_DIR}/../shared/wine32" ABSOLUTE)
  message(WARNING
    "No 32-bit wine runs here: ${why}.  The Windows tests are not registered; "
    "only the binaries are checked as files.  To run the tests, configure "
    "again with a 32-bit wine that runs here:\n"
    " on a machine that runs 32-bit code, Debian's own:\n"
    "   dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386\n"
    " on one that runs 64-bit code only, the wine32 kit beside this tree, which\n"
    " runs 32-bit wine under qemu-i386 (as .ci/run does):\n"
    "   ${wineKit}/setup     (once, as root)\n"
    "   WORDKIT_WINE=${wineKit}/bin/wine cmake --workflow --preset windows-i686\n")
else()
  message(WARNING
    "No 64-bit wine runs here: ${why}.  The Windows tests are not registered; "
    "only the binaries are checked as files.  Install Debian's wine64 "
    "(apt-get install wine64), or set WORDKIT_WINE to a wine that runs "
    "x86_64 programs.")
endif()
