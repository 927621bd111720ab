# Install rules and packages.  Included at the end of the top-level
# CMakeLists.txt, once every target exists.
#
# Linux (GNUInstallDirs):
#   bin/lexiloom
#   lib/dicecup/dicecup.so          a plugin folder: hosts load it by path
#   include/dicecup.h
#   share/man/man1/lexiloom.1.gz, share/man/man3/dicecup.3.gz
#   share/doc/wordkit/              README.md, LICENSE, examples/host.c
# packed by CPack as a .tar.gz and a .deb.
#
# Windows: one flat folder, packed as a .zip:
#   lexiloom.exe, dicecup.dll, dicecup.h, README.txt, LICENSE.txt
# (the top-level CMakeLists.txt points CMAKE_INSTALL_BINDIR at the root).

set(WORDKIT_PACKAGE_MAINTAINER "The wordkit developers <wordkit@example.org>"
  CACHE STRING "Maintainer named in the packages")

set(header ${PROJECT_SOURCE_DIR}/extension/include/dicecup.h)

if(WIN32)
  install(TARGETS dicecup LIBRARY DESTINATION .)
  install(FILES ${header} DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(TARGETS dicecup LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/dicecup)
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # Manual pages ship compressed, as man expects; CPack does not compress
  # them.  -n keeps the name and time stamp out, so the bytes depend only
  # on the page.
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(manPages lexiloom.1 dicecup.3)
  set(manOutputs)
  foreach(page IN LISTS manPages)
    string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}
      COMMAND ${GZIP_EXECUTABLE} -9 -n -f ${PROJECT_BINARY_DIR}/man/${page}
      DEPENDS ${source}
      COMMENT "Compressing manual page ${page}"
      VERBATIM)
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    list(APPEND manOutputs ${output})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${manOutputs})
endif()

set(CPACK_PACKAGE_NAME wordkit)
set(CPACK_PACKAGE_VENDOR "the wordkit developers")
set(CPACK_PACKAGE_CONTACT "${WORDKIT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build/" "/fuzz/corpus-work/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies are read off the binaries by dpkg-shlibdeps (dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"lexiloom reads one word and writes complete.txt: every run of three to
six consecutive letters of every ordering of the word's first six letters.
.
dicecup is a plugin that script hosts load at run time to gain the
keyword RANDOM: a seedable 32-bit linear congruential generator that draws
integers in a range, with its C header and manual page.")
endif()

include(CPack)
