# Builds the example host installed in PREFIX with the pkg-config line of
# docs/building.md (BUILDING), run as written by sh, with PKG_CONFIG_PATH
# naming PREFIX as it says, and runs it; with RECIPE, the installed README,
# with the lines of its recipe instead, prefix=/usr set to PREFIX as it
# says.  Its cc is the project's compiler with its flags, so that a
# sanitized plugin is loaded by a sanitized host.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstalledHost.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)

find_program(pkgConfig pkg-config)
if(NOT pkgConfig)
  message("skipped: pkg-config not found")
  return()
endif()

function(PkgConfig variable)
  Run(${pkgConfig} ${ARGN} dicecup)
  string(STRIP "${out}" out)
  set(${variable} "${out}" PARENT_SCOPE)
endfunction()

set(ENV{PKG_CONFIG_PATH} ${PREFIX}/share/pkgconfig)
PkgConfig(version --modversion)
PkgConfig(cflags --cflags)
PkgConfig(plugin --variable=plugin)

# The header and the plugin the package names are the installed ones.
separate_arguments(includeDirs UNIX_COMMAND "${cflags}")
list(FILTER includeDirs INCLUDE REGEX "^-I")
list(TRANSFORM includeDirs REPLACE "^-I" "")
file(REAL_PATH "${includeDirs}" includeDir)
file(REAL_PATH "${plugin}" pluginFile)
file(REAL_PATH "${PREFIX}/include" prefixIncludeDir)
file(REAL_PATH "${PLUGIN}" prefixPlugin)
if(NOT version STREQUAL VERSION
   OR NOT includeDir STREQUAL prefixIncludeDir
   OR NOT pluginFile STREQUAL prefixPlugin)
  message(FATAL_ERROR "pkg-config gave version ${version}, header folder ${includeDirs}, plugin ${plugin}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(COPY ${HOST_SOURCE} DESTINATION ${WORK_DIR})
if(DEFINED RECIPE)
  # The README's indented block that uses pkg-config, unindented.
  file(READ ${RECIPE} text)
  string(REGEX MATCHALL "\n(    [^\n]*\n)+" blocks "\n${text}")
  list(FILTER blocks INCLUDE REGEX "pkg-config")
  string(REGEX REPLACE "\n    " "\n" lines "${blocks}")
  if(NOT lines MATCHES "^\nprefix=/usr\n")
    message(FATAL_ERROR "${RECIPE}: no recipe with pkg-config that begins with prefix=/usr:\n${lines}")
  endif()
  string(REGEX REPLACE "^\nprefix=/usr\n" "prefix='${PREFIX}'\n" lines "${lines}")
else()
  readme_block(${BUILDING} sh lines CONTAINING "pkg-config")
endif()
file(WRITE ${WORK_DIR}/build.sh "set -e\ncc() { \"${COMPILER}\" ${C_FLAGS} ${LINKER_FLAGS} \"$@\"; }\n${lines}")
Run(${CMAKE_COMMAND} -E chdir ${WORK_DIR} sh build.sh)
CheckInstalledHost(${WORK_DIR}/host "${plugin}")
