# Install rules and packages.  Included at the end of the top-level
# CMakeLists.txt, once every target exists.
#
# Linux (GNUInstallDirs):
#   bin/lexiloom
#   lib/dicecup/dicecup.so          a plugin folder: hosts load it by path
#   include/dicecup.h
#   share/man/man1/lexiloom.1.gz, share/man/man3/dicecup.3.gz
#   share/doc/wordkit/              README (packaging/README, for a user of
#                                   the installed tree), examples/host.c, copyright
#                                   (the licence, machine-readable) and
#                                   changelog.gz
# packed by CPack as a .tar.gz and a .deb.
#
# Windows: one flat folder, packed as a .zip:
#   lexiloom.exe, dicecup.dll, dicecup.h, host.c, README.txt, LICENSE.txt,
#   lexiloom.txt and dicecup.txt (the manual pages as text)
# (the top-level CMakeLists.txt points CMAKE_INSTALL_BINDIR at the root);
# every text file of it has CR LF line ends.

set(WORDKIT_PACKAGE_MAINTAINER "The wordkit developers <wordkit@example.org>"
  CACHE STRING "Maintainer named in the packages")

set(header ${PROJECT_SOURCE_DIR}/dicecup/include/dicecup.h)

if(WIN32)
  install(TARGETS dicecup LIBRARY DESTINATION .)

  # The header, the README written for Windows users, the example host and
  # the licence, with the CR LF line ends that every Windows editor shows
  # as lines.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(zipBits 32)
    set(zipArchitecture "32-bit x86")
  else()
    set(zipBits 64)
    set(zipArchitecture "64-bit x64")
  endif()
  configure_file(${header} ${PROJECT_BINARY_DIR}/zip/dicecup.h
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${PROJECT_BINARY_DIR}/zip/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/examples/host.c ${PROJECT_BINARY_DIR}/zip/host.c
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/zip/dicecup.h ${PROJECT_BINARY_DIR}/zip/README.txt
                ${PROJECT_BINARY_DIR}/zip/host.c ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
    DESTINATION .)

  # The reference for Windows users: the manual pages, rendered to text by
  # groff as the build runs, with CR LF line ends (ManPageText.cmake).
  # README.txt points to them.
  find_program(GROFF_EXECUTABLE groff REQUIRED)
  set(manualTexts)
  foreach(page docs/man/lexiloom.1 docs/man/dicecup.3)
    get_filename_component(name ${page} NAME_WE)
    set(output ${PROJECT_BINARY_DIR}/zip/${name}.txt)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -D GROFF=${GROFF_EXECUTABLE} -D PAGE=${PROJECT_SOURCE_DIR}/${page}
              -D OUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/ManPageText.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${page} ${PROJECT_SOURCE_DIR}/cmake/ManPageText.cmake
      COMMENT "Rendering ${page} as text"
      VERBATIM)
    list(APPEND manualTexts ${output})
  endforeach()
  add_custom_target(manual-texts ALL DEPENDS ${manualTexts})
  install(FILES ${manualTexts} DESTINATION .)
else()
  install(TARGETS dicecup LIBRARY DESTINATION ${dicecupPluginDir})
  install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  # The README of the installed tree, not of the source tree: where things
  # are and how to run them, no make targets and no links into the sources.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

  # The licence as Debian's machine-readable copyright file, made from
  # LICENSE: its notice line goes into the Copyright field, the rest into
  # the Expat licence paragraph, each line indented by one space and each
  # blank line written as " .".
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
  file(READ ${license} licenseText)
  if(NOT licenseText MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "${license}: expected the MIT licence with one copyright line")
  endif()
  set(copyrightNotice "${CMAKE_MATCH_1}")
  string(REPLACE "\n\n" "\n.\n" licenseText "${CMAKE_MATCH_2}")
  string(REPLACE "\n" "\n " licenseText " ${licenseText}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
    ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The release history, in Debian's changelog format; its newest entry
  # must be this version.
  set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${changelog} has no entry for ${PROJECT_VERSION} on top: ${newest}")
  endif()

  # Manual pages and the changelog ship compressed, as man and Debian
  # expect; CPack does not compress them.  -n keeps the name and time stamp
  # out, so the bytes depend only on the text.
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(compressed
    docs/man/lexiloom.1 ${CMAKE_INSTALL_MANDIR}/man1
    docs/man/dicecup.3 ${CMAKE_INSTALL_MANDIR}/man3
    packaging/changelog ${CMAKE_INSTALL_DOCDIR})
  set(compressedOutputs)
  while(compressed)
    list(POP_FRONT compressed file destination)
    get_filename_component(name ${file} NAME)
    set(source ${PROJECT_SOURCE_DIR}/${file})
    set(output ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/compressed/${name}
      COMMAND ${GZIP_EXECUTABLE} -9 -n -f ${PROJECT_BINARY_DIR}/compressed/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${file}"
      VERBATIM)
    install(FILES ${output} DESTINATION ${destination})
    list(APPEND compressedOutputs ${output})
  endwhile()
  add_custom_target(compressed-docs ALL DEPENDS ${compressedOutputs})

  # A stripped install (cpack, cmake --install --strip) also drops the
  # compiler's version notes in .comment, which strip leaves in.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:lexiloom>\"
                   \"${dicecupPluginDir}/$<TARGET_FILE_NAME:dicecup>\")
        execute_process(
          COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

set(CPACK_PACKAGE_NAME wordkit)
set(CPACK_PACKAGE_VENDOR "the wordkit developers")
set(CPACK_PACKAGE_CONTACT "${WORDKIT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends as dpkg-shlibdeps (dpkg-dev) reads it off the binaries.  CPack
  # also takes every shared object in /usr/lib or a folder just below it
  # for a library on the linker's path and adds postinst and postrm scripts
  # that call ldconfig; the plugin's folder is on no such path, so
  # Repack.cmake drops them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The synopsis names what the package provides, without an article.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "letter-arrangement generator and random-number plugin for script hosts")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"lexiloom reads one word and writes complete.txt: every run of three to
six consecutive letters of every ordering of the word's first six letters.
.
dicecup is a plugin that script hosts load at run time to gain the
keyword RANDOM: a seedable 32-bit linear congruential generator that draws
integers in a range, with its C header and manual page.")
endif()

# Packages that two builders of one commit make byte for byte alike
# (packaging/MakePackages.cmake makes a whole release with them): cpack
# sets SOURCE_DATE_EPOCH when it starts (SourceDate.cmake), and once a
# package is made, Repack.cmake settles what CPack leaves to the machine
# (the .deb's Installed-Size, the order of the archives' members, the zip's
# times); the install that cpack stages makes its folders 0755 whatever
# the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/Repack.cmake)
file(WRITE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake "\
set(WORDKIT_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/packaging/SourceDate.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
