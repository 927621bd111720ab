# Packs the Windows zip of BUILD_DIR with cpack, unpacks it and checks what a
# Windows user finds in it: exactly the eight files below, every text file
# (all but the .exe and the .dll) with CR LF line ends and no other line
# end, a README written for Windows (nothing of the Linux README's make, apt
# or man command) that points to the manual pages' texts, those texts as
# groff renders the pages, holding no path of the build, and host.c,
# dicecup.h and LICENSE.txt as their sources with CR LF line ends.
cmake_minimum_required(VERSION 3.25)

set(failures "")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ManPageText.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
Run(${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
file(GLOB zips ${WORK_DIR}/packages/*.zip)
list(LENGTH zips zipCount)
if(NOT zipCount EQUAL 1)
  message(FATAL_ERROR "cpack made ${zipCount} zip files, one expected")
endif()
Run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked ${CMAKE_COMMAND} -E tar xf ${zips})

file(GLOB top ${WORK_DIR}/unpacked/*)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${top} ${top}/*)
list(SORT files)
set(expected LICENSE.txt README.txt dicecup.dll dicecup.h dicecup.txt host.c lexiloom.exe
  lexiloom.txt)
if(NOT files STREQUAL expected)
  string(APPEND failures "the zip holds ${files}, expected ${expected}\n")
endif()

# Every line of a text file ends with CR LF: each line feed comes right
# after a carriage return, each carriage return right before a line feed,
# and the file ends with one.
foreach(name IN LISTS files)
  if(name MATCHES "[.](exe|dll)$")
    continue()
  endif()
  file(READ ${top}/${name} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REGEX MATCHALL "0a " lineFeeds "${bytes}")
  string(REGEX MATCHALL "0d " carriageReturns "${bytes}")
  string(REGEX MATCHALL "0d 0a " lineEnds "${bytes}")
  list(LENGTH lineFeeds lineFeedCount)
  list(LENGTH carriageReturns carriageReturnCount)
  list(LENGTH lineEnds lineEndCount)
  if(lineFeedCount EQUAL 0 OR NOT lineFeedCount EQUAL lineEndCount
     OR NOT carriageReturnCount EQUAL lineEndCount OR NOT bytes MATCHES "0d 0a $")
    string(APPEND failures "${name}: ${lineFeedCount} line feeds and ${carriageReturnCount} "
      "carriage returns, ${lineEndCount} of them together as CR LF\n")
  endif()
endforeach()

if(EXISTS ${top}/README.txt)
  file(READ ${top}/README.txt readme)
  foreach(word "[^a-z]make " "[^a-z]apt[ -]" "[^a-z]man " "dicecup/" "examples/" "[.]md"
               "@[A-Za-z_]+@")
    if(readme MATCHES "${word}")
      string(APPEND failures "README.txt says \"${CMAKE_MATCH_0}\", which is not for Windows\n")
    endif()
  endforeach()
  foreach(needed "wordkit ${VERSION} for Windows" "echo planet [|] " "lexiloom[.]exe" "%ERRORLEVEL%"
                 "LoadLibrary" "GetProcAddress" "cdecl" "host[.]c" "lexiloom[.]txt" "dicecup[.]txt")
    if(NOT readme MATCHES "${needed}")
      string(APPEND failures "README.txt lacks ${needed}\n")
    endif()
  endforeach()
endif()

# CacheValue(<variable> <name>): the value BUILD_DIR's cache gives <name>.
function(CacheValue variable name)
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" line "${line}")
  set(${variable} "${line}" PARENT_SCOPE)
endfunction()
CacheValue(sourceDir CMAKE_HOME_DIRECTORY)
CacheValue(groff GROFF_EXECUTABLE)

# The manual pages' texts are the pages as groff renders them now, and no
# path of the source or build tree went into them.
foreach(page lexiloom.1 dicecup.3)
  get_filename_component(name ${page} NAME_WE)
  if(NOT EXISTS ${top}/${name}.txt)
    continue()
  endif()
  # Compared as bytes: a text read would drop the carriage returns.
  file(READ ${top}/${name}.txt shipped HEX)
  ManPageText(${groff} ${sourceDir}/docs/man/${page} rendered)
  string(REPLACE "\n" "\r\n" rendered "${rendered}")
  string(HEX "${rendered}" rendered)
  if(NOT shipped STREQUAL rendered)
    string(APPEND failures "${name}.txt is not docs/man/${page} as groff renders it\n")
  endif()
  file(READ ${top}/${name}.txt text)
  foreach(path "${sourceDir}" "${BUILD_DIR}")
    string(FIND "${text}" "${path}" at)
    if(at GREATER_EQUAL 0)
      string(APPEND failures "${name}.txt holds the path ${path}\n")
    endif()
  endforeach()
endforeach()

# Files shipped as they are in the source tree but for their line ends.
set(copies
  host.c "${sourceDir}/examples/host.c"
  dicecup.h "${sourceDir}/dicecup/include/dicecup.h"
  LICENSE.txt "${sourceDir}/LICENSE")
while(copies)
  list(POP_FRONT copies name original)
  if(NOT EXISTS ${top}/${name})
    continue()
  endif()
  file(READ ${top}/${name} shipped HEX)
  file(READ ${original} source)
  string(REPLACE "\n" "\r\n" source "${source}")
  string(HEX "${source}" source)
  if(NOT shipped STREQUAL source)
    string(APPEND failures "${name} is not ${original} with CR LF line ends\n")
  endif()
endwhile()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${zips}:\n${failures}")
endif()
