# Run by cpack once it has made a package (CPACK_POST_BUILD_SCRIPTS, set by
# cmake/Packaging.cmake), so that the same files give the same bytes on
# every builder.  CPack 3.25 leaves three things to the builder's machine,
# and no CPack variable sets them:
#   - the .deb's Installed-Size, which it adds up from the sizes the file
#     system reports for folders (and its ar members' modes follow the
#     umask): dpkg-deb builds the .deb again from CPack's own control
#     file, md5sums and files, with Installed-Size counted as
#     dpkg-gencontrol counts it (each file in KiB rounded up, each folder
#     1 KiB);
#   - the order of the .tar.gz's and the zip's members, taken from the file
#     system (hash order on ext4, newest first on tmpfs): GNU tar packs the
#     staged tree again in name order, owned by root, folders 0755 and
#     files 0644 or 0755, dated SOURCE_DATE_EPOCH (set by SourceDate.cmake
#     when cpack started);
#   - the zip's times, local times: packed again in UTC, by fakeroot for a
#     builder other than root, as the zip records the owner too.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (SourceDate.cmake)")
endif()
set(staging "${CPACK_TEMPORARY_DIRECTORY}")
get_filename_component(top "${staging}" NAME)
get_filename_component(stagingParent "${staging}" DIRECTORY)
set(work "${CPACK_TOPLEVEL_DIRECTORY}/repack")

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/Run.cmake")

function(RepackDeb package)
  set(root "${work}/root")
  Run(dpkg-deb --raw-extract "${package}" "${root}")
  # CPack's ldconfig calls for a plugin off the linker's path (Packaging.cmake).
  file(REMOVE "${root}/DEBIAN/postinst" "${root}/DEBIAN/postrm")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
  set(installedSize 0)
  foreach(entry IN LISTS entries)
    set(size 1)
    if(NOT IS_DIRECTORY "${root}/${entry}" AND NOT IS_SYMLINK "${root}/${entry}")
      file(SIZE "${root}/${entry}" size)
      math(EXPR size "(${size} + 1023) / 1024")
    endif()
    math(EXPR installedSize "${installedSize} + ${size}")
  endforeach()
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n+$" "\nInstalled-Size: ${installedSize}\n"
    control "${control}")
  if(NOT control MATCHES "\nInstalled-Size: ${installedSize}\n$")
    message(FATAL_ERROR "${package}: no Installed-Size at the end of its control file")
  endif()
  file(WRITE "${root}/DEBIAN/control" "${control}")
  Run(chmod -R u=rwX,go=rX "${root}")
  Run(dpkg-deb --root-owner-group -Zgzip -z9 --build "${root}" "${package}")
endfunction()

function(RepackTarGz package)
  Run(tar --create --file "${work}/data.tar" --directory "${stagingParent}" --format=gnu
      --sort=name --owner=root:0 --group=root:0 --mode=u=rwX,go=rX
      "--mtime=@$ENV{SOURCE_DATE_EPOCH}" "${top}")
  Run(gzip -9 -n "${work}/data.tar")
  file(RENAME "${work}/data.tar.gz" "${package}")
endfunction()

# The zip holds the files under one top folder, without folder entries, as
# CPack's zip does; install() gave every file its mode whatever the umask.
function(RepackZip package)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stagingParent}" "${staging}/*")
  list(SORT files)
  list(JOIN files "\n" list)
  file(WRITE "${work}/files" "${list}\n")
  # Its members record access times too: touch sets both.
  Run(find "${staging}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "{}" +)
  set(asRoot "")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    set(asRoot fakeroot)
  endif()
  set(ENV{TZ} UTC)
  Run(${asRoot} "${CMAKE_COMMAND}" -E chdir "${stagingParent}"
      "${CMAKE_COMMAND}" -E tar cf "${work}/packed.zip" --format=zip "--files-from=${work}/files")
  file(RENAME "${work}/packed.zip" "${package}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  if(package MATCHES "[.]deb$")
    RepackDeb("${package}")
  elseif(package MATCHES "[.]tar[.]gz$")
    RepackTarGz("${package}")
  elseif(package MATCHES "[.]zip$")
    RepackZip("${package}")
  else()
    message(FATAL_ERROR "Repack.cmake does not know the package ${package}")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
