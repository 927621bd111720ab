# What a host author's build uses to find dicecup on Linux: a pkg-config
# file and a CMake package, each giving the header's folder and the full
# path of the plugin.  Both find the install prefix from their own place, so
# an installed tree still works when moved (cmake --install --prefix, the
# .tar.gz).  The plugin's folder, dicecupPluginDir, is set in the
# top-level CMakeLists.txt; the tests in tests/hosts load it through both
# packages.
if(WIN32)
  return()
endif()

include(CMakePackageConfigHelpers)

set(dicecupPluginName dicecup${CMAKE_SHARED_MODULE_SUFFIX})
set(dicecupPlugin ${dicecupPluginDir}/${dicecupPluginName})

# The .pc file names one fixed path and no architecture's flags, so it goes
# where pkg-config finds it for every architecture.
set(pcDir ${CMAKE_INSTALL_DATADIR}/pkgconfig)
file(RELATIVE_PATH pcPrefixFromHere /prefix/${pcDir} /prefix)
string(REGEX REPLACE "/$" "" pcPrefixFromHere "${pcPrefixFromHere}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/dicecup.pc.in ${PROJECT_BINARY_DIR}/dicecup.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dicecup.pc DESTINATION ${pcDir})

set(cmakeDir ${CMAKE_INSTALL_LIBDIR}/cmake/dicecup)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dicecup-config.cmake.in
  ${PROJECT_BINARY_DIR}/dicecup-config.cmake
  INSTALL_DESTINATION ${cmakeDir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR dicecupPlugin)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dicecup-config-version.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dicecup-config.cmake
              ${PROJECT_BINARY_DIR}/dicecup-config-version.cmake
  DESTINATION ${cmakeDir})
