# Reads the version resource back out of a built Windows binary with windres
# (which decompiles the resources of a PE file into resource script) and
# checks the fields Explorer shows.
#
#   cmake -D WINDRES=... -D BINARY=... -D TYPE=VFT_APP|VFT_DLL
#         -D VERSION=1.2.3 -D PRODUCT=... -P CheckVersionResource.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Run.cmake)
Run(${WINDRES} --input-format=coff --output-format=rc -i ${BINARY})
set(rc "${out}")

string(REPLACE "." ", " commaVersion "${VERSION}")
set(fileTypes VFT_APP 0x1 VFT_DLL 0x2)
list(FIND fileTypes ${TYPE} at)
math(EXPR at "${at} + 1")
list(GET fileTypes ${at} fileType)
get_filename_component(fileName ${BINARY} NAME)

set(failures "")
foreach(expected
    "FILEVERSION ${commaVersion}, 0\n"
    "PRODUCTVERSION ${commaVersion}, 0\n"
    "FILETYPE ${fileType}\n"
    "VALUE \"FileVersion\", \"${VERSION}\"\n"
    "VALUE \"ProductVersion\", \"${VERSION}\"\n"
    "VALUE \"ProductName\", \"${PRODUCT}\"\n"
    "VALUE \"OriginalFilename\", \"${fileName}\"\n"
    "VALUE \"LegalCopyright\", \"Copyright [^\"\n]+\"\n"
    "VALUE \"FileDescription\", \"[^\"\n]+\"\n"
    "VALUE \"Translation\", 0x409, 1200\n")
  if(NOT rc MATCHES "${expected}")
    string(APPEND failures "  ${expected}")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${BINARY}: its version resource lacks\n${failures}read back:\n${rc}")
endif()
string(REGEX MATCH "FileDescription\", \"[^\"]+" description "${rc}")
message("${fileName}: ${VERSION}, ${description}")
