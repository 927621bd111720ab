# Hardening of the shipped code: on ELF platforms what Debian's
# dpkg-buildflags gives with hardening=+all, as the usage requirements of
# one interface target, wordkit_hardening.  Every target that compiles or
# links lexiloom's or dicecup's code links it (lexiloom_stages and lexiloom,
# dicecup_objects and dicecup); tests, examples, benchmarks and third-party
# code do not, so nothing has to take these flags back off.
#
#   -Wformat -Werror=format-security
#                                  a format string that is not a literal,
#                                  with no arguments, stops the build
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
# The format check holds in every build.  The sanitize and fuzz presets set
# WORDKIT_HARDENING=OFF for the rest: their instrumentation checks memory
# itself and does not see into fortified libc calls.  Windows builds get
# the stack protector (with a static libssp) from their toolchain file, as
# every object linked with a static libssp needs it on its link line.
option(WORDKIT_HARDENING
  "Stack protector, fortified libc calls, stack clash and control-flow protection, PIE, full RELRO"
  ON)

add_library(wordkit_hardening INTERFACE)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  return()
endif()

# C and C++ only: windres, which compiles the Windows version resources,
# takes no compiler options.
target_compile_options(wordkit_hardening INTERFACE
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Wformat;-Werror=format-security>")

if(NOT WORDKIT_HARDENING OR WIN32)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "wordkit_has${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    target_compile_options(wordkit_hardening INTERFACE ${flag})
  endif()
endforeach()

target_compile_definitions(wordkit_hardening INTERFACE
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)

# A consumer that does not set POSITION_INDEPENDENT_CODE itself takes it
# from here: -fPIC for libraries, -fPIE for programs and, with the check
# below (policy CMP0083), -pie on their link line.
check_pie_supported(LANGUAGES C CXX)
set_property(TARGET wordkit_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)

target_link_options(wordkit_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
