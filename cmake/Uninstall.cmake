# make uninstall: removes what the last make install put under DESTDIR and
# PREFIX, by the list of files that CMake's install wrote
# (install_manifest.txt, which make install keeps as MANIFEST), then each of
# their folders that is left empty, up to the prefix, which stays.  Files
# that are gone already are passed over, so it can run again.
#
#   cmake -D MANIFEST=build/release/make-install-manifest.txt -D PREFIX=/usr/local
#         [-D DESTDIR=/tmp/stage] -P cmake/Uninstall.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: there is no ${MANIFEST}, the list of the files "
    "that make install put (make clean removes it too).  To remove an install made before, "
    "make install again with its PREFIX, then make uninstall with it.")
endif()
file(STRINGS "${MANIFEST}" files)
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${PREFIX}")
foreach(file IN LISTS files)
  string(FIND "${file}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "The last make install put ${file}, which is not under PREFIX=${PREFIX}: "
      "give make uninstall the PREFIX that make install had.")
  endif()
endforeach()

set(folders "")
foreach(file IN LISTS files)
  set(path "${DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "cannot remove ${path}: as root, sudo make uninstall")
    endif()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  while(NOT folder STREQUAL prefix)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

# A folder sorts before the folders in it: backwards, each comes after them.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  set(path "${DESTDIR}${folder}")
  file(GLOB entries "${path}/*")   # hidden names too
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}" AND NOT entries)
    message(STATUS "Removing: ${path}/")
    file(REMOVE_RECURSE "${path}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
