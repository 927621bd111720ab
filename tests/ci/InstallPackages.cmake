# Runs .ci/install-packages (SCRIPT) for `make demo` on a PATH of stand-ins
# for id, sudo, dpkg-query and apt-get, in WORK_DIR, and checks what it
# says and does:
#   UID     what the stand-in id prints for -u
#   SUDO    none (no sudo on PATH), refuses, grants
#   APT     how the stand-in apt-get behaves: works, no-sources, offline
#           (no source reachable, no lists), fetch-fails (lists but no
#           download), outdated (the mirror no longer has those files);
#           none: neither apt-get nor dpkg-query is there
#   COMMANDS  the commands, comma-separated, that stand-ins give (each
#           does nothing)
#   EXPECT  works, or a regular expression for the one line it prints
#           when it fails
# dpkg-query knows no package, so all of the demo line is missing.
cmake_minimum_required(VERSION 3.25)

set(bin ${WORK_DIR}/bin)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${bin} ${WORK_DIR}/tmp)

# The real tools the script and the stand-ins use, and nothing else: no
# sudo unless a stand-in is one.
foreach(tool bash env dirname sed sort grep cat mktemp rm true)
  find_program(path ${tool} NO_CACHE REQUIRED)
  file(CREATE_LINK ${path} ${bin}/${tool} SYMBOLIC)
  unset(path)
endforeach()

# Standin(<name> <bash body>)
function(Standin name body)
  file(WRITE ${bin}/${name} "#!/usr/bin/env bash\n${body}\n")
  file(CHMOD ${bin}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

Standin(id "echo \"\${STANDIN_UID:-${UID}}\"")
string(REPLACE "," ";" commands "${COMMANDS}")
foreach(command IN LISTS commands)
  Standin(${command} "exit 0")
endforeach()
if(NOT APT STREQUAL "none")
  Standin(dpkg-query "exit 1")
endif()
if(SUDO STREQUAL "refuses")
  Standin(sudo "echo \"alice is not in the sudoers file.\" >&2; exit 1")
elseif(SUDO STREQUAL "grants")
  Standin(sudo "exec env STANDIN_UID=0 \"$@\"")
endif()

# What Debian 12's apt-get prints in each case, shortened.
set(hit "Hit:1 http://deb.debian.org/debian bookworm InRelease\nReading package lists...")
set(notFound "Reading package lists...\nBuilding dependency tree...\nE: Unable to locate package cmake")
set(debUrl "http://deb.debian.org/debian/pool/main/c/cmake/cmake_3.25.1-1_amd64.deb")
if(APT STREQUAL "works")
  set(update "${hit}")
  set(install "Setting up cmake (3.25.1-1) ...")
elseif(APT STREQUAL "no-sources")
  set(update "Reading package lists...")
  set(install "${notFound}")
elseif(APT STREQUAL "offline")
  set(update "Err:1 http://deb.debian.org/debian bookworm InRelease
  Temporary failure resolving 'deb.debian.org'
Reading package lists...
W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'
W: Some index files failed to download. They have been ignored, or old ones used instead.")
  set(install "${notFound}")
elseif(APT STREQUAL "fetch-fails")
  set(update "${hit}")
  set(install "Err:1 http://deb.debian.org/debian bookworm/main amd64 cmake amd64 3.25.1-1
  Could not connect to deb.debian.org:80 (151.101.2.132), connection timed out
E: Failed to fetch ${debUrl}  Could not connect to deb.debian.org:80 (151.101.2.132), connection timed out
E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?")
elseif(APT STREQUAL "none")
  set(update "")
  set(install "")
elseif(APT STREQUAL "outdated")
  set(update "${hit}")
  set(install "Err:1 http://deb.debian.org/debian bookworm/main amd64 cmake amd64 3.25.1-1
  404  Not Found [IP: 151.101.2.132 80]
E: Failed to fetch ${debUrl}  404  Not Found [IP: 151.101.2.132 80]
E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?")
else()
  message(FATAL_ERROR "unknown APT ${APT}")
endif()
if(APT STREQUAL "works")
  set(installStatus 0)
else()
  set(installStatus 100)
endif()
# Each call is logged, with the user it would run as.
if(NOT APT STREQUAL "none")
  Standin(apt-get "echo \"$(id -u) $*\" >> '${WORK_DIR}/apt-get.calls'
case $1 in
  update) cat <<'END'
${update}
END
  exit 0;;
  install) cat <<'END'
${install}
END
  exit ${installStatus};;
esac
exit 100")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DEBIAN_FRONTEND "PATH=${bin}" "TMPDIR=${WORK_DIR}/tmp"
          ${bin}/bash ${SCRIPT} demo
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(failures "")
set(calls "")
if(EXISTS ${WORK_DIR}/apt-get.calls)
  file(READ ${WORK_DIR}/apt-get.calls calls)
endif()
# Its lines, counted with their semicolons out of the way of CMake's lists.
string(REPLACE ";" "," lines "${err}")
string(REGEX MATCHALL "(^|\n)install-packages: " said "${lines}")
list(LENGTH said saidCount)
set(lastLine "")
if(NOT err STREQUAL "")
  string(REGEX MATCH "[^\n]*\n?$" lastLine "${err}")
  string(STRIP "${lastLine}" lastLine)
endif()
if(EXPECT STREQUAL "works")
  set(wantCalls "0 update -q\n0 install -y -q --no-install-recommends cmake g++ ninja-build\n")
  if(APT STREQUAL "none")
    set(wantCalls "")
  endif()
  if(NOT status EQUAL 0 OR NOT saidCount EQUAL 0 OR NOT calls STREQUAL wantCalls)
    string(APPEND failures "expected status 0, apt-get called as\n${wantCalls}")
  endif()
else()
  if(status EQUAL 0 OR NOT saidCount EQUAL 1 OR NOT lastLine MATCHES "^install-packages: .*${EXPECT}")
    string(APPEND failures "expected a non-zero status and one line, the last, matching\n  ${EXPECT}\n")
  endif()
  # Without root, apt-get must not have been tried at all.
  if(NOT UID STREQUAL "0" AND NOT SUDO STREQUAL "grants" AND NOT calls STREQUAL "")
    string(APPEND failures "apt-get was called\n")
  endif()
  # Its own words are kept where the line says.
  if(err MATCHES "\ninstall-packages: [^\n]*apt-get output: ([^\n]+)")
    set(log "${CMAKE_MATCH_1}")
    file(READ "${log}" logText)
    string(FIND "${logText}" "${install}" at)
    if(at LESS 0)
      string(APPEND failures "${log} lacks what apt-get install said\n")
    endif()
  endif()
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}status ${status}\nstandard error:\n${err}\nstandard output:\n${out}apt-get calls:\n${calls}")
endif()
