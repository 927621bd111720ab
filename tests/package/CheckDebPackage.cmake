# Builds the packages of the build tree BUILD_DIR with cpack, unpacks the
# .deb into WORK_DIR as dpkg would install it, checks what it holds, and
# runs the installed lexiloom and the example hosts on the installed
# plugin.
cmake_minimum_required(VERSION 3.25)

foreach(tool dpkg-deb dpkg-shlibdeps file gzip readelf)
  string(MAKE_C_IDENTIFIER ${tool} var)
  find_program(${var} ${tool})
  if(NOT ${var})
    message("skipped: ${tool} not found")
    return()
  endif()
endforeach()

set(failures "")
# Expect("CMake condition" "what to say when it is false")
function(Expect condition what)
  cmake_language(EVAL CODE "if(NOT (${condition}))\nset(failed TRUE)\nendif()")
  if(failed)
    set(failures "${failures}${what}\n" PARENT_SCOPE)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/root ${WORK_DIR}/tgz ${WORK_DIR}/run)

Run(${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
file(GLOB debs ${WORK_DIR}/packages/*.deb)
file(GLOB tgzs ${WORK_DIR}/packages/*.tar.gz)
list(LENGTH debs debCount)
list(LENGTH tgzs tgzCount)
if(NOT debCount EQUAL 1 OR NOT tgzCount EQUAL 1)
  message(FATAL_ERROR "cpack made ${debCount} .deb and ${tgzCount} .tar.gz files, one each expected")
endif()

# Control fields.
foreach(field Package Section Priority Maintainer Depends Description)
  Run(${dpkg_deb} -f ${debs} ${field})
  string(STRIP "${out}" ${field})
endforeach()
Expect("Package STREQUAL wordkit" "Package: ${Package}")
Expect("Section STREQUAL utils" "Section: ${Section}")
Expect("Priority STREQUAL optional" "Priority: ${Priority}")
Expect("Maintainer MATCHES \"^[^<]+ <[^@>]+@[^>]+>$\"" "Maintainer: ${Maintainer}")
Expect("Depends MATCHES \"(^|, )libc6 \\\\(>= [0-9.]+\\\\)\"" "Depends: ${Depends}")
Expect("Description MATCHES \"\\n .*lexiloom.*\\n .*dicecup\"" "Description: ${Description}")

# Contents: every file with its mode, all owned by root; nothing else.
Run(${dpkg_deb} -c ${debs})
string(REGEX MATCHALL "[^\n]+" entries "${out}")
set(files "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([-dl][-rwxs]+) root/root +[0-9]+ [-0-9]+ [:0-9]+ \\./(.*)$")
    string(APPEND failures "not a root-owned entry: ${entry}\n")
    continue()
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(path ${CMAKE_MATCH_2})
  if(mode MATCHES "^d")
    Expect("mode STREQUAL drwxr-xr-x" "directory mode: ${entry}")
  else()
    list(APPEND files "${mode} ${path}")
  endif()
endforeach()
list(SORT files)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
Expect("\"${files}\" STREQUAL \"${expected}\"" "contents:\n  ${files}\nexpected:\n  ${expected}")

# The .tar.gz holds the same files under its own top folder.
Run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/tgz ${CMAKE_COMMAND} -E tar xf ${tgzs})
file(GLOB top ${WORK_DIR}/tgz/*)
file(GLOB_RECURSE tgzFiles LIST_DIRECTORIES false RELATIVE ${top} ${top}/*)
list(TRANSFORM tgzFiles PREPEND "usr/")
list(SORT tgzFiles)
list(TRANSFORM expected REPLACE "^[^ ]+ " "")
list(SORT expected)
Expect("\"${tgzFiles}\" STREQUAL \"${expected}\"" "tar.gz contents:\n  ${tgzFiles}")

Run(${dpkg_deb} -x ${debs} ${WORK_DIR}/root)
set(root ${WORK_DIR}/root/usr)

# The README is the installed tree's: it says where each installed file
# is (by its path or its folder's), and is not the source tree's, whose
# make targets a user of the package cannot run.
set(readme ${root}/share/doc/wordkit/README)
if(EXISTS ${readme})
  file(READ ${readme} readmeText)
  foreach(path IN LISTS expected)
    get_filename_component(folder ${path} DIRECTORY)
    string(FIND "${readmeText}" "/${path}" atPath)
    string(FIND "${readmeText}" "/${folder}/\n" atFolder)
    string(FIND "${readmeText}" "/${folder}/ " atFolderSpace)
    Expect("atPath GREATER_EQUAL 0 OR atFolder GREATER_EQUAL 0 OR atFolderSpace GREATER_EQUAL 0"
           "README does not say where /${path} is")
  endforeach()
  Expect("NOT readmeText MATCHES \"make (demo|test|package)\"" "README names make targets of the source tree")
endif()

# Manual pages and changelog: gzip -9 -n output of the files in the source
# tree.
foreach(pair share/man/man1/lexiloom.1:docs/man/lexiloom.1
             share/man/man3/dicecup.3:docs/man/dicecup.3
             share/doc/wordkit/changelog:packaging/changelog)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 installed)
  list(GET pair 1 source)
  get_filename_component(name ${installed} NAME)
  file(READ ${root}/${installed}.gz header LIMIT 10 HEX)
  # ID 1f8b, deflate, no flags (no name), time 0, XFL 2 (best compression).
  Expect("header MATCHES \"^1f8b080000000000\" AND header MATCHES \"02..$\""
         "${name}.gz header ${header}")
  execute_process(COMMAND ${gzip} -dc ${root}/${installed}.gz
    OUTPUT_FILE ${WORK_DIR}/${name} RESULT_VARIABLE status)
  file(SHA256 ${WORK_DIR}/${name} got)
  file(SHA256 ${SOURCE_DIR}/${source} want)
  Expect("status EQUAL 0 AND got STREQUAL want" "${name}.gz does not hold ${source}")
endforeach()

# What Debian asks of a package beyond its files: the changelog's newest
# entry is this version; the copyright file is machine-readable and holds
# LICENSE; the binaries carry no .comment; and there are no maintainer
# scripts, nothing to run for a plugin in a folder of its own.
Run(${dpkg_deb} -f ${debs} Version)
string(STRIP "${out}" version)
file(STRINGS ${WORK_DIR}/changelog newest LIMIT_COUNT 1)
Expect("newest MATCHES \"^wordkit \\\\(${version}\\\\) \"" "changelog begins: ${newest}")

file(READ ${root}/share/doc/wordkit/copyright copyright)
file(READ ${SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)" notice "${license}")
set(holder "${CMAKE_MATCH_1}")
set(terms "${CMAKE_MATCH_2}")
Expect("copyright MATCHES \"^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\\n\""
       "copyright: no DEP-5 Format line")
Expect("copyright MATCHES \"\\nFiles: \\\\*\\nCopyright: ${holder}\\nLicense: Expat\\n\""
       "copyright: no Files: * paragraph with Copyright: ${holder}")
# The Expat paragraph, its lines unindented and " ." made blank again.
string(REGEX REPLACE ".*\n\nLicense: Expat\n" "" text "${copyright}")
string(REPLACE "\n ." "\n" text "\n${text}")
string(REPLACE "\n " "\n" text "${text}")
string(STRIP "${text}" text)
string(STRIP "${terms}" terms)
Expect("text STREQUAL terms" "copyright: the Expat paragraph is not the licence in LICENSE")

foreach(binary bin/lexiloom lib/dicecup/dicecup.so)
  Run(${readelf} -SW ${root}/${binary})
  Expect("NOT out MATCHES \" \\\\.comment \"" "${binary} has a .comment section")
endforeach()

Run(${dpkg_deb} -e ${debs} ${WORK_DIR}/control)
file(GLOB members RELATIVE ${WORK_DIR}/control ${WORK_DIR}/control/*)
list(SORT members)
Expect("members STREQUAL \"control;md5sums\"" "control members: ${members}")

# The installed lexiloom, in a fresh folder.
file(WRITE ${WORK_DIR}/word.txt "abcdef\n")
execute_process(COMMAND ${root}/bin/lexiloom
  WORKING_DIRECTORY ${WORK_DIR}/run INPUT_FILE ${WORK_DIR}/word.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
Expect("status EQUAL 0 AND said STREQUAL \"\"" "lexiloom: status ${status}, said: ${said}")
file(GLOB left RELATIVE ${WORK_DIR}/run ${WORK_DIR}/run/*)
Expect("left STREQUAL complete.txt" "lexiloom left: ${left}")
set(merged ${WORK_DIR}/run/complete.txt)
if(EXISTS ${merged})
  # Read as bytes: CMake's text reads drop carriage returns.
  file(SIZE ${merged} size)
  file(STRINGS ${merged} lines)
  list(LENGTH lines lineCount)
  file(READ ${merged} head LIMIT 10 HEX)
  math(EXPR tailAt "${size} - 8")
  file(READ ${merged} tail OFFSET ${tailAt} HEX)
  Expect("lineCount EQUAL 7200 AND size EQUAL 43200" "complete.txt: ${lineCount} lines, ${size} bytes")
  # abc CR LF abc CR LF ... fedcba CR LF
  Expect("head STREQUAL 6162630d0a6162630d0a AND tail STREQUAL 6665646362610d0a"
         "complete.txt begins ${head}, ends ${tail}")
endif()

# The example host and the host of dicecup(3) on the installed plugin.
set(plugin ${root}/lib/dicecup/dicecup.so)
execute_process(COMMAND ${HOST} ${plugin} --seed 0 1 101
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
Expect("status EQUAL 0 AND out MATCHES \"keyword RANDOM, cells 3 and 64\\n.*\\nFuncProc 1 101: 1 4 87\\nStatProc: 0\\n\""
       "dicecup-host: status ${status}, said:\n${out}${err}")
execute_process(COMMAND ${MANPAGE_HOST} ${plugin}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${MANPAGE_HOST_OUTPUT} want)
Expect("status EQUAL 0 AND out STREQUAL want"
       "the host of dicecup(3): status ${status}, said:\n${out}${err}\nthe page says:\n${want}")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${debs}:\n${failures}")
endif()
get_filename_component(debName ${debs} NAME)
message("${debName}: ${Depends}; installed lexiloom and plugin run")
