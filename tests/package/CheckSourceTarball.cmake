# The source tarball holds sources and nothing else: every member lies
# under its one top folder and is a file the commit tracks that the tree's
# ignore rules (.gitignore) do not call a build's or a run's output.
#
#   cmake -D SOURCE_DIR=<git work tree> -D TOP=<name>-<version> -D WORK_DIR=<folder>
#         [-D PLANT=<path>] -P CheckSourceTarball.cmake
#
# With PLANT, the check runs on a clone of SOURCE_DIR with one more commit
# that adds a file at that path (forced past the ignore rules, as a
# careless `git add -f` would), and must name that file, and it alone.
cmake_minimum_required(VERSION 3.25)

find_program(GIT git)
if(NOT GIT)
  message("skipped: git not found")
  return()
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message("skipped: ${SOURCE_DIR} is no git work tree, so it has no source tarball")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/SourceTarball.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(repo ${SOURCE_DIR})
if(DEFINED PLANT)
  set(repo ${WORK_DIR}/clone)
  Run(${GIT} clone --quiet --shared ${SOURCE_DIR} ${repo})
  file(WRITE ${repo}/${PLANT} "abc\r\n")
  Run(${GIT} -C ${repo} add --force -- ${PLANT})
  Run(${GIT} -C ${repo} -c user.name=wordkit -c user.email=wordkit@example.org -c commit.gpgSign=false
      commit --quiet --no-verify -m "a stray file")
endif()

set(tarball ${WORK_DIR}/source.tar.gz)
MakeSourceTarball(${repo} ${TOP} ${tarball})
Run(${CMAKE_COMMAND} -E tar tzf ${tarball})
string(REGEX MATCHALL "[^\n]+" members "${out}")
Run(${GIT} -C ${repo} -c core.quotePath=false ls-tree -r --name-only HEAD)
string(REGEX MATCHALL "[^\n]+" tracked "${out}")

# Each file member by its path in the commit; a folder member ends in /.
set(failures "")
set(files "")
foreach(member IN LISTS members)
  string(FIND "${member}" "${TOP}/" at)
  string(LENGTH "${TOP}/" topLength)
  string(SUBSTRING "${member}" ${topLength} -1 path)
  if(NOT at EQUAL 0)
    string(APPEND failures "outside the top folder ${TOP}/: ${member}\n")
  elseif(NOT path STREQUAL "" AND NOT path MATCHES "/$")
    list(APPEND files "${path}")
  endif()
endforeach()
set(strays "")
foreach(file IN LISTS files)
  if(NOT file IN_LIST tracked)
    list(APPEND strays "${file}")
  endif()
endforeach()
# What the ignore rules say of each, tracked or not.
string(REPLACE ";" "\n" paths "${files}")
file(WRITE ${WORK_DIR}/members.txt "${paths}\n")
execute_process(COMMAND ${GIT} -C ${repo} -c core.quotePath=false check-ignore --no-index --stdin
  INPUT_FILE ${WORK_DIR}/members.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE ignored ERROR_VARIABLE err)
if(status GREATER 1)
  message(FATAL_ERROR "git check-ignore: status ${status}\n${err}")
endif()
string(REGEX MATCHALL "[^\n]+" ignored "${ignored}")
list(APPEND strays ${ignored})
list(REMOVE_DUPLICATES strays)
list(SORT strays)

if(DEFINED PLANT)
  if(NOT strays STREQUAL PLANT)
    string(APPEND failures "a planted ${PLANT}: the check names \"${strays}\", not ${PLANT} alone\n")
  endif()
elseif(strays)
  string(REPLACE ";" "\n  " strays "${strays}")
  string(APPEND failures "the source tarball holds what is no source:\n  ${strays}\n"
    "(a build's or a run's output, by .gitignore: git rm --cached it)\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
