# make lint: clang-tidy, with the checks of .clang-tidy, over the product's
# sources of both platforms, lexiloom/*.cpp and dicecup/*.cpp; any finding
# fails.  Each file is read with the command its build compiles it with:
# the Linux files from the dev build's compile_commands.json, the Windows
# files (*_windows.cpp) from the mingw-w64 build's.  Both builds need only
# be configured.  Their commands go into one database in LINT_DIR, which
# run-clang-tidy goes through with one clang-tidy per processor.
#
#   cmake [-D LINUX_BUILD=build/dev] [-D WINDOWS_BUILD=build/windows-x86_64]
#         [-D LINT_DIR=build/lint] -P cmake/Lint.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(sourceDir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(defaults LINUX_BUILD build/dev WINDOWS_BUILD build/windows-x86_64 LINT_DIR build/lint)
while(defaults)
  list(POP_FRONT defaults variable default)
  if(NOT ${variable})
    set(${variable} ${default})
  endif()
  get_filename_component(${variable} "${${variable}}" ABSOLUTE BASE_DIR "${sourceDir}")
endwhile()

# Commands(BUILD PATTERN): the entries of BUILD's database whose file is a
# product file matching PATTERN, in `entries`, a list of JSON objects; their
# files are added to `linted`.
function(Commands build pattern)
  set(database "${build}/compile_commands.json")
  if(NOT EXISTS "${database}")
    message(FATAL_ERROR "${database} is missing: configure ${build} first")
  endif()
  file(READ "${database}" json)
  string(JSON count LENGTH "${json}")
  set(entries "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON entry GET "${json}" ${index})
    string(JSON file GET "${entry}" file)
    # The product's files are those directly in lexiloom/ and dicecup/.
    file(RELATIVE_PATH file "${sourceDir}" "${file}")
    if(file MATCHES "^(lexiloom|dicecup)/[^/]+\\.cpp$" AND file MATCHES "${pattern}")
      string(REPLACE ";" "\\;" entry "${entry}")
      list(APPEND entries "${entry}")
      list(APPEND linted "${file}")
    endif()
  endforeach()
  if(NOT entries)
    message(FATAL_ERROR "${database} compiles no file of lexiloom/ or dicecup/ matching ${pattern}")
  endif()
  set(entries "${entries}" PARENT_SCOPE)
  set(linted "${linted}" PARENT_SCOPE)
endfunction()

Commands("${LINUX_BUILD}" "^")
set(database "${entries}")

# Two things keep clang from reading the mingw-w64 commands as they are.
# clang 14 does not find the C++ library of Debian's mingw-w64 (its folder,
# lib/gcc/<target>/12-posix, has a suffix that clang's search does not take
# for a version), so it is given the C++ folders of the compiler's own
# search list.  And CMake adds -fno-keep-inline-dllexport, which only GCC
# knows, for the plugin's hidden inline functions.
Commands("${WINDOWS_BUILD}" "_windows\\.cpp$")
list(GET entries 0 entry)
string(JSON command GET "${entry}" command)
separate_arguments(command UNIX_COMMAND "${command}")
list(GET command 0 compiler)
execute_process(COMMAND "${compiler}" -x c++ -E -v -
  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE search
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1"
  search "${search}")
string(REGEX MATCHALL "[^ \n]+/include/c\\+\\+[^ \n]*" libraryFolders "${search}")
if(NOT libraryFolders)
  message(FATAL_ERROR "${compiler} names no C++ library folder:\n${search}")
endif()
set(libraryOptions "")
foreach(folder IN LISTS libraryFolders)
  string(APPEND libraryOptions " -stdlib++-isystem ${folder}")
endforeach()
foreach(entry IN LISTS entries)
  string(JSON command GET "${entry}" command)
  string(REPLACE " -fno-keep-inline-dllexport" "" command "${command}")
  string(REGEX REPLACE "^([^ ]+)" "\\1${libraryOptions}" command "${command}")
  string(REPLACE "\\" "\\\\" command "${command}")
  string(REPLACE "\"" "\\\"" command "${command}")
  string(JSON entry SET "${entry}" command "\"${command}\"")
  string(REPLACE ";" "\\;" entry "${entry}")
  list(APPEND database "${entry}")
endforeach()

# Every product file is read: one that neither build compiles would be
# left out without a word.
file(GLOB sources RELATIVE "${sourceDir}" "${sourceDir}/lexiloom/*.cpp" "${sourceDir}/dicecup/*.cpp")
foreach(source IN LISTS sources)
  if(NOT source IN_LIST linted)
    message(FATAL_ERROR "${source} is compiled by neither ${LINUX_BUILD} nor ${WINDOWS_BUILD}")
  endif()
endforeach()

list(JOIN database ",\n" database)
file(WRITE "${LINT_DIR}/compile_commands.json" "[\n${database}\n]\n")

list(LENGTH sources count)
message(STATUS "clang-tidy on the ${count} files of lexiloom/ and dicecup/")
find_program(RUN_CLANG_TIDY run-clang-tidy REQUIRED)
execute_process(COMMAND "${RUN_CLANG_TIDY}" -quiet -p "${LINT_DIR}"
  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
# Left out of what it prints: each clang-tidy command, clang's count of the
# warnings it does not show (those of the system's headers) and the colours.
string(ASCII 27 escape)
string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" report "${report}")
string(REGEX REPLACE "\n(clang-tidy[^\n]* -p=[^\n]*|[0-9]+ warnings? generated\\.)" ""
  report "\n${report}")
string(STRIP "${report}" report)
if(report)
  message("${report}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-tidy finds the above in lexiloom/ or dicecup/ (checks: .clang-tidy)")
endif()
