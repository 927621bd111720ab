# Makes a release of this source tree from configured and built folders:
#
#   cmake -D OUTPUT=<folder> -D BUILD_DIRS=<build folder>[;<build folder>...]
#         -P packaging/MakePackages.cmake
#
# `make package` runs it on build/release; a Windows build folder packs the
# same way.  OUTPUT receives:
#   - the packages cpack makes from each build folder (.deb and .tar.gz, or
#     the Windows zip), each member dated SOURCE_DATE_EPOCH (SourceDate.cmake)
#     and packed again in a fixed form (Repack.cmake);
#   - <name>-<version>-source.tar.gz, the commit as git archive gives it,
#     which the packages can be built again from;
#   - SHA256SUMS, a line for each of those, as sha256sum -c reads it;
#   - <name>-<version>.buildinfo: the commit, SOURCE_DATE_EPOCH, the tools
#     that built the packages and their versions, and the checksums.
# None of them records a build path, a host name, a user or a build time,
# so another builder of the same commit with the same tools gets the same
# bytes.
cmake_minimum_required(VERSION 3.25)

if(NOT OUTPUT OR NOT BUILD_DIRS)
  message(FATAL_ERROR "usage: cmake -D OUTPUT=<folder> -D BUILD_DIRS=<build folder>[;...] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." REALPATH)
get_filename_component(output "${OUTPUT}" ABSOLUTE)

include("${source}/cmake/Run.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SourceTarball.cmake")

# ReadSetting(<var> <file> <name>): the value that <file>, a CMake cache or
# a script of set() calls, gives <name>.
function(ReadSetting var file name)
  file(STRINGS "${file}" lines REGEX "^(${name}:[A-Z]+=|set\\(${name} \")")
  set(line "")
  if(lines)
    list(GET lines 0 line)
  endif()
  string(REGEX REPLACE "^${name}:[A-Z]+=|^set\\(${name} \"|\"\\)$" "" value "${line}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# Tools recorded in the build-info file: the compilers and binutils of each
# build folder, the groff that rendered a zip's manual pages, and the
# packaging tools.
set(tools "${CMAKE_COMMAND}")
foreach(tool dpkg-deb tar gzip git)
  string(MAKE_C_IDENTIFIER "found_${tool}" found)
  find_program(${found} ${tool} NO_CACHE)
  if(${found})
    list(APPEND tools "${${found}}")
  endif()
endforeach()

set(buildDirs "")
foreach(dir IN LISTS BUILD_DIRS)
  get_filename_component(dir "${dir}" ABSOLUTE)
  if(NOT EXISTS "${dir}/CPackConfig.cmake")
    message(FATAL_ERROR "${dir} is no configured build folder (no CPackConfig.cmake)")
  endif()
  ReadSetting(home "${dir}/CMakeCache.txt" CMAKE_HOME_DIRECTORY)
  get_filename_component(home "${home}" REALPATH)
  if(NOT home STREQUAL source)
    message(FATAL_ERROR "${dir} is a build of ${home}, not of ${source}")
  endif()
  ReadSetting(name "${dir}/CPackConfig.cmake" CPACK_PACKAGE_NAME)
  ReadSetting(version "${dir}/CPackConfig.cmake" CPACK_PACKAGE_VERSION)
  file(GLOB compilerFiles "${dir}/CMakeFiles/*/CMakeCXXCompiler.cmake"
                          "${dir}/CMakeFiles/*/CMakeCCompiler.cmake")
  foreach(file IN LISTS compilerFiles)
    foreach(setting CMAKE_CXX_COMPILER CMAKE_C_COMPILER CMAKE_LINKER)
      ReadSetting(path "${file}" ${setting})
      if(path)
        list(APPEND tools "${path}")
      endif()
    endforeach()
  endforeach()
  # The Windows zip holds the manual pages as groff rendered them.
  ReadSetting(groff "${dir}/CMakeCache.txt" GROFF_EXECUTABLE)
  if(groff)
    list(APPEND tools "${groff}")
  endif()
  list(APPEND buildDirs "${dir}")
endforeach()

set(WORDKIT_SOURCE_DIR "${source}")
include("${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake")
message(STATUS "SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)

# cpack works in a folder of its own, so that only what it made this time
# moves to OUTPUT.
set(work "${output}/_packaging")
file(REMOVE_RECURSE "${work}")
set(made "")
foreach(dir IN LISTS buildDirs)
  message(STATUS "Packing ${dir}")
  Run("${CMAKE_CPACK_COMMAND}" --config "${dir}/CPackConfig.cmake" -B "${work}")
  file(GLOB packages LIST_DIRECTORIES false RELATIVE "${work}" "${work}/*")
  foreach(package IN LISTS packages)
    file(RENAME "${work}/${package}" "${output}/${package}")
    list(APPEND made "${package}")
  endforeach()
  file(REMOVE_RECURSE "${work}")
endforeach()

# The source tarball, from the commit itself (git archive writes the commit
# time into packaging/source-date); a tree without git has none to make.
set(commit "")
if(EXISTS "${source}/.git")
  Run(git -C "${source}" rev-parse HEAD)
  string(STRIP "${out}" commit)
  Run(git -C "${source}" status --porcelain --untracked-files=no)
  if(NOT out STREQUAL "")
    message(WARNING "${source} has uncommitted changes: the packages hold them, "
      "the source tarball holds the commit ${commit} only")
    set(commit "${commit} with uncommitted changes")
  endif()
  set(tarball "${name}-${version}-source.tar.gz")
  MakeSourceTarball("${source}" "${name}-${version}" "${output}/${tarball}")
  list(APPEND made "${tarball}")
else()
  message(STATUS "${source} is no git work tree: no source tarball to make")
endif()
list(SORT made)

set(sums "")
set(checksums "")
foreach(file IN LISTS made)
  file(SHA256 "${output}/${file}" sha256)
  file(SIZE "${output}/${file}" size)
  string(APPEND sums "${sha256}  ${file}\n")
  string(APPEND checksums " ${sha256} ${size} ${file}\n")
endforeach()
file(WRITE "${output}/SHA256SUMS" "${sums}")

# Each tool as its first line of --version says, with the Debian package
# that holds it where dpkg knows it.
list(REMOVE_DUPLICATES tools)
set(toolLines "")
foreach(tool IN LISTS tools)
  execute_process(COMMAND "${tool}" --version OUTPUT_VARIABLE said ERROR_QUIET)
  string(REGEX REPLACE "\n.*" "" said "${said}")
  # dpkg knows a program by the path its package gives (/bin/tar, where
  # /bin is a link to /usr/bin).
  get_filename_component(real "${tool}" REALPATH)
  string(REGEX REPLACE "^/usr(/s?bin/)" "\\1" short "${real}")
  execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner ERROR_QUIET)
  if(NOT owner)
    execute_process(COMMAND dpkg-query -S "${short}" OUTPUT_VARIABLE owner ERROR_QUIET)
  endif()
  if(owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
    set(package "${CMAKE_MATCH_1}")
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${package}"
      OUTPUT_VARIABLE packageVersion ERROR_QUIET)
    string(APPEND said " [${package} (= ${packageVersion})]")
  endif()
  string(APPEND toolLines " ${tool}: ${said}\n")
endforeach()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)

file(WRITE "${output}/${name}-${version}.buildinfo" "\
Source: ${name}
Version: ${version}
Commit: ${commit}
Source-Date-Epoch: $ENV{SOURCE_DATE_EPOCH}
Build-Architecture: ${arch}
Build-Tools:
${toolLines}Checksums-Sha256:
${checksums}")

foreach(file IN LISTS made ITEMS SHA256SUMS "${name}-${version}.buildinfo")
  file(CHMOD "${output}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(STATUS "  ${output}/${file}")
endforeach()
