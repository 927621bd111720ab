# Hardening of everything built in this tree, the two shipped binaries
# included: on ELF platforms what Debian's dpkg-buildflags gives with
# hardening=+all, set here once for every target.
#
#   -fstack-protector-strong       a canary in every function with a local
#                                  array or a local whose address is taken
#   -D_FORTIFY_SOURCE=2            libc calls checked against the sizes the
#                                  compiler knows; glibc needs optimisation
#                                  for it, so only in optimised builds
#   -fstack-clash-protection       every page of a large stack allocation
#                                  is touched in order
#   -fcf-protection                indirect branch tracking and shadow stack
#                                  markings (x86)
#   PIE, -z relro, -z now          a randomised program image; relocations,
#                                  all resolved at load time, then read-only
#
# -Wformat -Werror=format-security holds everywhere.  The sanitize and fuzz
# presets set WORDKIT_HARDENING=OFF: their instrumentation checks memory
# itself and does not see into fortified libc calls.  Windows builds get
# the stack protector (with a static libssp) from their toolchain file.
option(WORDKIT_HARDENING
  "Stack protector, fortified libc calls, stack clash and control-flow protection, PIE, full RELRO"
  ON)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  return()
endif()

add_compile_options(-Wformat -Werror=format-security)

if(NOT WORDKIT_HARDENING OR WIN32)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "wordkit_has${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()

add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_link_options(LINKER:-z,relro LINKER:-z,now)
