# make uninstall's script (SCRIPT) on the build tree BUILD_DIR installed
# into PREFIX by InstallTree.cmake, with the list of its files that the
# install wrote (MANIFEST), beside files of someone else's in the prefix's
# folders: a wrong PREFIX is refused and removes nothing; the right one
# removes every installed file and every folder that is left empty, but
# not the prefix nor anyone else's file; after that there is nothing to
# uninstall.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/InstallTree.cmake)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
set(others bin/another-tool share/man/man1/another-tool.1)
foreach(file IN LISTS others)
  file(WRITE ${PREFIX}/${file} "someone else's\n")
endforeach()

# Uninstall(<prefix>): runs the script, leaving its status and its words.
function(Uninstall prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -D MANIFEST=${MANIFEST} -D PREFIX=${prefix} -P ${SCRIPT}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status ${status} PARENT_SCOPE)
  set(said "${out}${err}" PARENT_SCOPE)
endfunction()

# What the prefix holds: each file and folder, a folder with a slash.
function(Contents variable)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${PREFIX} ${PREFIX}/*)
  set(listed "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${PREFIX}/${entry})
      string(APPEND entry /)
    endif()
    list(APPEND listed ${entry})
  endforeach()
  list(SORT listed)
  set(${variable} "${listed}" PARENT_SCOPE)
endfunction()

set(failures "")
Contents(before)
Uninstall(${PREFIX}-elsewhere)
Contents(after)
if(status EQUAL 0 OR NOT said MATCHES "not under[ \n]+PREFIX=${PREFIX}-elsewhere" OR NOT after STREQUAL before)
  string(APPEND failures "another PREFIX: status ${status}, said:\n${said}\n")
endif()

Uninstall(${PREFIX})
Contents(after)
set(kept bin/ bin/another-tool share/ share/man/ share/man/man1/ share/man/man1/another-tool.1)
if(NOT status EQUAL 0 OR NOT after STREQUAL kept OR NOT IS_DIRECTORY ${PREFIX})
  string(APPEND failures "status ${status}, left\n  ${after}\nnot\n  ${kept}\nit said:\n${said}\n")
endif()
list(LENGTH installed installedCount)
string(REGEX MATCHALL "Removing: [^\n]*[^/\n]\n" removed "${said}")
list(LENGTH removed removedCount)
if(NOT removedCount EQUAL installedCount)
  string(APPEND failures "named ${removedCount} files as it removed them, of the ${installedCount} installed\n")
endif()

Uninstall(${PREFIX})
if(status EQUAL 0 OR NOT said MATCHES "Nothing to uninstall")
  string(APPEND failures "once more: status ${status}, said:\n${said}\n")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
