# Run by cpack after each package (CPACK_POST_BUILD_SCRIPTS, set by
# cmake/Packaging.cmake).  For the .deb it builds the package again with
# dpkg-deb from CPack's staging tree, so that the same files give the same
# bytes on every builder:
#   - folders 0755, files 0644 or 0755 (executable), whatever the umask;
#   - every member, and the ar members around them, owned by root and
#     dated SOURCE_DATE_EPOCH (SourceDate.cmake);
#   - Installed-Size counted from the files as dpkg-gencontrol counts it
#     (each file in KiB rounded up, each folder 1 KiB): CPack adds up the
#     sizes the file system reports for folders, which differ between file
#     systems (4096 on ext4, a few dozen bytes on tmpfs);
#   - md5sums in path order.
# CPack's own control file gives every other field.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(WORDKIT_DPKG_DEB dpkg-deb)
if(NOT WORDKIT_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb (dpkg) is needed to make the .deb")
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (SourceDate.cmake)")
endif()

set(staging "${CPACK_TEMPORARY_DIRECTORY}")
set(root "${CPACK_TOPLEVEL_DIRECTORY}/dpkg-deb-root")
if(NOT EXISTS "${staging}/control")
  message(FATAL_ERROR "no control file in CPack's staging tree ${staging}")
endif()
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}/DEBIAN")

# The staging tree holds the installed folders (usr) beside the files CPack
# made the package of (control, md5sums, data.tar.gz ...).
file(GLOB tops LIST_DIRECTORIES true "${staging}/*")
foreach(top IN LISTS tops)
  if(IS_DIRECTORY "${top}" AND NOT IS_SYMLINK "${top}")
    file(COPY "${top}" DESTINATION "${root}")
  endif()
endforeach()

# Folders 0755, files 0644, or 0755 when the install made them executable.
execute_process(COMMAND chmod -R u=rwX,go=rX "${root}" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
list(REMOVE_ITEM entries DEBIAN)
list(SORT entries)
set(installedSize 0)
set(md5sums "")
foreach(entry IN LISTS entries)
  set(path "${root}/${entry}")
  if(IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}")
    math(EXPR installedSize "${installedSize} + 1")
  else()
    file(SIZE "${path}" size)
    math(EXPR installedSize "${installedSize} + (${size} + 1023) / 1024")
    file(MD5 "${path}" md5)
    string(APPEND md5sums "${md5}  ${entry}\n")
  endif()
endforeach()

file(READ "${staging}/control" control)
string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${installedSize}\n"
  control "${control}")
if(NOT control MATCHES "\nInstalled-Size: ${installedSize}\n")
  message(FATAL_ERROR "${staging}/control has no Installed-Size field")
endif()
# One paragraph, ended by one line feed.
string(STRIP "${control}" control)
file(WRITE "${root}/DEBIAN/control" "${control}\n")
file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
execute_process(COMMAND chmod -R u=rwX,go=rX "${root}/DEBIAN" COMMAND_ERROR_IS_FATAL ANY)

# dpkg-deb dates nothing later than SOURCE_DATE_EPOCH; older files (an
# install keeps a source file's time) are dated it too.
execute_process(COMMAND find "${root}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "{}" +
  COMMAND_ERROR_IS_FATAL ANY)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.]deb$")
    execute_process(
      COMMAND "${WORDKIT_DPKG_DEB}" --root-owner-group -Zgzip -z9 --build "${root}" "${package}"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-deb --build ${root}: status ${status}\n${out}${err}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${root}")
