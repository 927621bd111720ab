# Run by cpack once it has made a package (CPACK_POST_BUILD_SCRIPTS, set by
# cmake/Packaging.cmake): packs CPack's staging tree again, so that the same
# files give the same bytes on every builder.  CPack 3.25 takes the member
# order from the file system (hash order on ext4, newest first on tmpfs),
# the owner from whoever builds, folder modes from the umask, zip times in
# local time, and the .deb's Installed-Size from the sizes the file system
# reports for folders.  Here every package gets:
#   - its members in name order, owned by root (0/0), dated
#     SOURCE_DATE_EPOCH (set by SourceDate.cmake when cpack started);
#   - folders 0755, files 0644, or 0755 where the install made them
#     executable;
# and the .deb, built by dpkg-deb, an Installed-Size counted as
# dpkg-gencontrol counts it (each file in KiB rounded up, each folder
# 1 KiB), md5sums in name order and CPack's control file for every other
# field.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (SourceDate.cmake)")
endif()
set(sourceDate "$ENV{SOURCE_DATE_EPOCH}")
set(staging "${CPACK_TEMPORARY_DIRECTORY}")
set(work "${CPACK_TOPLEVEL_DIRECTORY}/repack")

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/Run.cmake")

# Modes and times of everything under root as above.
function(NormaliseTree root)
  Run(chmod -R u=rwX,go=rX "${root}")
  Run(find "${root}" -exec touch -h -d "@${sourceDate}" "{}" +)
endfunction()

function(RepackDeb package)
  find_program(WORDKIT_DPKG_DEB dpkg-deb)
  if(NOT WORDKIT_DPKG_DEB)
    message(FATAL_ERROR "dpkg-deb (dpkg) is needed to make the .deb")
  endif()
  if(NOT EXISTS "${staging}/control")
    message(FATAL_ERROR "no control file in CPack's staging tree ${staging}")
  endif()
  set(root "${work}/root")
  file(MAKE_DIRECTORY "${root}/DEBIAN")
  # The staging tree holds the installed folders (usr) beside the files
  # CPack made its package of (control, md5sums, data.tar.gz ...).
  file(GLOB tops LIST_DIRECTORIES true "${staging}/*")
  foreach(top IN LISTS tops)
    if(IS_DIRECTORY "${top}" AND NOT IS_SYMLINK "${top}")
      file(COPY "${top}" DESTINATION "${root}")
    endif()
  endforeach()
  NormaliseTree("${root}")

  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(REMOVE_ITEM entries DEBIAN)
  list(SORT entries)
  set(installedSize 0)
  set(md5sums "")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${root}/${entry}" OR IS_DIRECTORY "${root}/${entry}")
      math(EXPR installedSize "${installedSize} + 1")
    else()
      file(SIZE "${root}/${entry}" size)
      math(EXPR installedSize "${installedSize} + (${size} + 1023) / 1024")
      file(MD5 "${root}/${entry}" md5)
      string(APPEND md5sums "${md5}  ${entry}\n")
    endif()
  endforeach()

  file(READ "${staging}/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${installedSize}\n"
    control "${control}")
  if(NOT control MATCHES "\nInstalled-Size: ${installedSize}\n")
    message(FATAL_ERROR "${staging}/control has no Installed-Size field")
  endif()
  string(STRIP "${control}" control)
  file(WRITE "${root}/DEBIAN/control" "${control}\n")
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
  NormaliseTree("${root}/DEBIAN")
  Run("${WORDKIT_DPKG_DEB}" --root-owner-group -Zgzip -z9 --build "${root}" "${package}")
endfunction()

# The .tar.gz: one top folder (the staging folder's name) and everything
# in it, folders included, as GNU tar writes it.
function(RepackTarGz package)
  get_filename_component(top "${staging}" NAME)
  file(COPY "${staging}" DESTINATION "${work}")
  NormaliseTree("${work}/${top}")
  Run(tar --create --file "${work}/data.tar" --directory "${work}" --format=gnu
      --sort=name --owner=root:0 --group=root:0 "--mtime=@${sourceDate}" "${top}")
  Run(gzip -9 -n "${work}/data.tar")
  file(RENAME "${work}/data.tar.gz" "${package}")
endfunction()

# The zip: the files under one top folder, without folder entries, as
# CPack's zip.  Zip times are local times, so they are written in UTC; the
# zip records the owner too, so a builder other than root packs it under
# fakeroot.
function(RepackZip package)
  get_filename_component(top "${staging}" NAME)
  file(COPY "${staging}" DESTINATION "${work}")
  NormaliseTree("${work}/${top}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${work}" "${work}/${top}/*")
  list(SORT files)
  string(REPLACE ";" "\n" list "${files}")
  file(WRITE "${work}/files" "${list}\n")
  set(asRoot "")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    find_program(WORDKIT_FAKEROOT fakeroot)
    if(NOT WORDKIT_FAKEROOT)
      message(FATAL_ERROR "fakeroot is needed to make the zip as a user other than root")
    endif()
    set(asRoot "${WORDKIT_FAKEROOT}")
  endif()
  set(ENV{TZ} UTC)
  Run(${asRoot} "${CMAKE_COMMAND}" -E chdir "${work}"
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
