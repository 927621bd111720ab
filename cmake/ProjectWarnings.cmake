# Warnings are errors in the project's own code; third-party code built in
# the same tree (GoogleTest on cross builds) is left alone.
function(wordkit_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-Wall -Wextra -Wpedantic -Werror>)
endfunction()
