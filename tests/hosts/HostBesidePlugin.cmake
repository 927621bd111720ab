# Copies the Windows example HOST and the PLUGIN it loads into one folder,
# as the zip holds them, runs the host there with no arguments from another
# folder under EMULATOR, and fails unless it prints what README (the
# Windows README) says "host.exe prints" in this case.
cmake_minimum_required(VERSION 3.25)

file(READ ${README} readme)
if(NOT readme MATCHES "host[.]exe prints\n\n((    [^\n]*\n)+)")
  message(FATAL_ERROR "${README} shows no output after \"host.exe prints\"")
endif()
string(REGEX REPLACE "(^|\n)    " "\\1" expected "${CMAKE_MATCH_1}")

set(folder ${WORK_DIR}/zip)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${folder})
file(COPY_FILE ${HOST} ${folder}/host.exe)
file(COPY ${PLUGIN} DESTINATION ${folder})
execute_process(COMMAND ${EMULATOR} ${folder}/host.exe WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "host.exe: status ${status}, printed:\n${out}${err}\nREADME says:\n${expected}")
endif()
