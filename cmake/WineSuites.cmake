# The end of make windows: for each Windows build folder whose test suite
# did not run, as no wine that runs its programs could start when it was
# configured (cmake/WineRunner.cmake keeps why in its cache), one line that
# says so and how to get such a wine; nothing when every suite ran.  The
# folders are taken in the order given, so the last of them has the last
# line.
#
#   cmake -D "BUILD_DIRS=build/windows-x86_64;build/windows-i686" -P cmake/WineSuites.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(wineKit "${CMAKE_CURRENT_LIST_DIR}/../../shared/wine32" ABSOLUTE)
foreach(dir IN LISTS BUILD_DIRS)
  set(cache "${dir}/CMakeCache.txt")
  if(NOT EXISTS "${cache}")
    continue()
  endif()
  file(STRINGS "${cache}" why REGEX "^WORDKIT_WINE_MISSING:INTERNAL=.")
  file(STRINGS "${cache}" bits REGEX "^WORDKIT_WINE_BITS:INTERNAL=")
  if(NOT why)
    continue()
  endif()
  string(REGEX REPLACE "^[^=]*=" "" why "${why}")
  string(REGEX REPLACE "^[^=]*=" "" bits "${bits}")
  if(bits EQUAL 32)
    set(how "On Debian, where the machine runs 32-bit code, Debian's own: as root, "
      "dpkg --add-architecture i386 && apt-get update && apt-get install wine32:i386, then make windows again. "
      "Where it runs 64-bit code only, a 32-bit wine under qemu-i386, as the wine32 kit beside this tree gives "
      "on the CI machines: ${wineKit}/setup (once, as root), then "
      "WORDKIT_WINE=${wineKit}/bin/wine cmake --workflow --preset windows-i686.")
    set(suite i686)
  else()
    set(how "On Debian, as root, apt-get install wine64, then make windows again; "
      "or WORDKIT_WINE=<a wine that runs x86_64 programs> cmake --workflow --preset windows-x86_64.")
    set(suite x86_64)
  endif()
  string(JOIN "" how ${how})
  message("make windows: the ${suite} test suite did not run, as no ${bits}-bit wine runs here (${why}); "
    "only its binaries were checked as files.  ${how}")
endforeach()
