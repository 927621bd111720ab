# Which wine runs the test executables of a Windows cross build here.
#
# WORDKIT_WINE names the runner: the environment variable of that name when
# it is set at configure time, else the cache variable, else Debian's own
# wine for the target's width (/usr/lib/wine/wine64 from wine64, or
# /usr/lib/wine/wine from wine32:i386 on a machine that can run 32-bit
# code).  The runner is tried once at configure time; when it cannot start
# here, CMAKE_CROSSCOMPILING_EMULATOR stays empty, so the tests that need it
# are not registered and only the checks of the binaries as files remain.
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
# but cannot start, so the runner is started, not just looked for.
execute_process(COMMAND "${WORDKIT_WINE}" --version
  RESULT_VARIABLE wineStatus
  OUTPUT_VARIABLE wineVersion
  ERROR_VARIABLE wineError
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_STRIP_TRAILING_WHITESPACE
  TIMEOUT 120)
if(wineStatus EQUAL 0)
  message(STATUS "Windows tests run under ${WORDKIT_WINE} (${wineVersion})")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WORDKIT_WINE}")
else()
  message(WARNING
    "Windows tests are not registered: ${WORDKIT_WINE} cannot run here "
    "(${wineStatus}: ${wineError}).  Set WORDKIT_WINE to a wine that runs "
    "${CMAKE_SYSTEM_PROCESSOR} programs; the binaries are still checked.")
  set(CMAKE_CROSSCOMPILING_EMULATOR "")
endif()
