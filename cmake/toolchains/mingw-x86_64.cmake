# 64-bit Windows (PE32+) with mingw-w64: cmake --preset windows-x86_64
set(WORDKIT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
