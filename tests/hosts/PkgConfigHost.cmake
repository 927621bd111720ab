# Builds package_host.c the way a Makefile would with pkg-config, against the
# tree installed in PREFIX, and runs it:
#
#   cc $(pkg-config --cflags dicecup) \
#      -DDICECUP_PLUGIN_PATH="\"$(pkg-config --variable=plugin dicecup)\"" host.c -ldl
#
# PKG_CONFIG_LIBDIR points pkg-config at PREFIX only.  COMPILER and FLAGS are
# the project's, so that a sanitized plugin is loaded by a sanitized host.
cmake_minimum_required(VERSION 3.25)

find_program(pkgConfig pkg-config)
if(NOT pkgConfig)
  message("skipped: pkg-config not found")
  return()
endif()

function(PkgConfig variable)
  execute_process(COMMAND ${pkgConfig} ${ARGN} dicecup
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} dicecup: ${status}\n${err}")
  endif()
  set(${variable} "${out}" PARENT_SCOPE)
endfunction()

set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
PkgConfig(version --modversion)
PkgConfig(cflags --cflags)
PkgConfig(plugin --variable=plugin)

# The header and the plugin the package names are the installed ones.
separate_arguments(cflags UNIX_COMMAND "${cflags}")
set(includeDirs ${cflags})
list(FILTER includeDirs INCLUDE REGEX "^-I")
list(TRANSFORM includeDirs REPLACE "^-I" "")
file(REAL_PATH "${includeDirs}" includeDir)
file(REAL_PATH "${plugin}" pluginFile)
file(REAL_PATH "${PREFIX}" prefix)
if(NOT version STREQUAL VERSION
   OR NOT includeDir STREQUAL "${prefix}/include"
   OR NOT pluginFile STREQUAL "${prefix}/lib/dicecup/dicecup.so")
  message(FATAL_ERROR "pkg-config gave version ${version}, header folder ${includeDirs}, plugin ${plugin}")
endif()

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(host ${WORK_DIR}/pkg_config_host)
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${COMPILER} ${flags} -std=c11 ${cflags} "-DDICECUP_PLUGIN_PATH=\"${plugin}\""
          ${SOURCE} -o ${host} -ldl
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the host: ${status}\n${out}${err}")
endif()
execute_process(COMMAND ${host} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "plugin ${plugin}\nkeyword RANDOM\ndraws: 1 4 87\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "the host: status ${status}, printed:\n${out}${err}\nexpected:\n${expected}")
endif()
