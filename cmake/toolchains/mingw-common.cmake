# Shared part of the mingw-w64 cross toolchains; the per-arch files set
# WORDKIT_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix compilers: the -win32 thread model has no std::mutex, which
# GoogleTest needs.
set(CMAKE_C_COMPILER ${WORDKIT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WORDKIT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WORDKIT_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${WORDKIT_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${WORDKIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Stack canaries in every function with a local array or an addressed
# local.  The check routines live in libssp, which the compiler links when
# the flag is on the link line too.
set(CMAKE_C_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong")

# Self-contained binaries: libgcc, libstdc++, winpthread and libssp go in
# statically, so only the system DLLs and the C runtime are imported.
# --no-insert-timestamp leaves the link time out of the PE header and the
# export directory (both hold 0), so two builds of one commit give the same
# bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fstack-protector-strong -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -fstack-protector-strong -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -fstack-protector-strong -Wl,--no-insert-timestamp")
