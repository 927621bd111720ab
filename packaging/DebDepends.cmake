# Included by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE,
# written by cmake/Packaging.cmake with WORDKIT_DEB_BINARIES set).  For the
# .deb it sets Depends to what dpkg-shlibdeps reads off the binaries.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(WORDKIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT WORDKIT_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is needed to make the .deb")
endif()

# dpkg-shlibdeps wants to run in a source tree: an empty debian/control
# is enough.
string(RANDOM LENGTH 8 suffix)
set(work ${CPACK_PACKAGE_DIRECTORY}/_shlibdeps-${suffix})
file(WRITE ${work}/debian/control "")
execute_process(COMMAND ${WORDKIT_DPKG_SHLIBDEPS} -O ${WORDKIT_DEB_BINARIES}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps ${WORDKIT_DEB_BINARIES}: status ${status}\n${out}${err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
