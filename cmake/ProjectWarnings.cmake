# Warnings for the project's own code; third-party code built in the same
# tree (GoogleTest on cross builds) is left alone.
#
# WORDKIT_WERROR makes them errors.  The presets that check the project
# (dev, sanitize, fuzz, the Windows workflows) turn it on; a release or
# plain build only warns, so that a newer compiler with a new warning does
# not stop a user's build.
option(WORDKIT_WERROR "Treat compiler warnings in the project's own code as errors" OFF)

function(wordkit_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-Wall -Wextra -Wpedantic>
    $<$<AND:$<BOOL:${WORDKIT_WERROR}>,$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>>:-Werror>)
endfunction()
