# The one time every package records for its members, so that two builds of
# one source tree give the same bytes: the environment variable
# SOURCE_DATE_EPOCH, which CPack's archive generators and dpkg-deb read.
# When the environment does not set it, this sets it, in this order:
#   - the time of the last commit, when WORDKIT_SOURCE_DIR is a git work
#     tree of its own;
#   - the commit time that git archive wrote into packaging/source-date
#     (a source tarball made by MakePackages.cmake);
#   - the date of the newest entry of packaging/changelog.
# Included when packaging, not at configure time (by cpack through
# CPackProjectConfig.cmake, and by MakePackages.cmake), so a commit made
# after configuring counts.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
  endif()
  return()
endif()
if(NOT IS_DIRECTORY "${WORDKIT_SOURCE_DIR}")
  message(FATAL_ERROR "WORDKIT_SOURCE_DIR is not set to the source tree")
endif()

function(FindSourceDate out)
  set(source "${WORDKIT_SOURCE_DIR}")
  find_program(WORDKIT_GIT git)
  if(WORDKIT_GIT)
    execute_process(COMMAND "${WORDKIT_GIT}" -C "${source}" rev-parse --show-toplevel
      RESULT_VARIABLE status OUTPUT_VARIABLE top ERROR_VARIABLE err
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${source}" realSource)
    if(status EQUAL 0 AND top STREQUAL realSource)
      execute_process(COMMAND "${WORDKIT_GIT}" -C "${source}" log -1 --format=%ct
        OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      set(${out} "${time}" PARENT_SCOPE)
      return()
    endif()
  endif()
  # A git work tree that git will not read (no git, or another owner's
  # tree) must not fall back quietly to another time.
  if(EXISTS "${source}/.git")
    message(FATAL_ERROR "${source} is a git work tree, but git cannot read it: ${err}")
  endif()

  file(STRINGS "${source}/packaging/source-date" time LIMIT_COUNT 1)
  if(time MATCHES "^[0-9]+$")
    set(${out} "${time}" PARENT_SCOPE)
    return()
  endif()

  find_program(WORDKIT_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT WORDKIT_DPKG_PARSECHANGELOG)
    message(FATAL_ERROR "dpkg-parsechangelog (dpkg-dev) is needed to date a source tree without git")
  endif()
  execute_process(
    COMMAND "${WORDKIT_DPKG_PARSECHANGELOG}" -l "${source}/packaging/changelog" -STimestamp
    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

FindSourceDate(sourceDate)
if(NOT sourceDate MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time for the packages of ${WORDKIT_SOURCE_DIR}: \"${sourceDate}\"")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${sourceDate}")
