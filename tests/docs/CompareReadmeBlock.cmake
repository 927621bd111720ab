# Fails unless the first ```LANGUAGE block of README is, byte for byte, the
# text of FILE.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeBlocks.cmake)
readme_block(${README} ${LANGUAGE} block)
file(READ ${FILE} text)
if(NOT block STREQUAL text)
  file(WRITE ${WORK_FILE} "${block}")
  message(FATAL_ERROR "README's ```${LANGUAGE} block is not ${FILE}: "
    "diff -u ${FILE} ${WORK_FILE}")
endif()
