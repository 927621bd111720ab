# Run(<command> [<argument>...]): runs the command and stops the script,
# with its status and everything it printed, when it fails; otherwise
# leaves its standard output in `out`.  For scripts run with cmake -P and
# by cpack.
function(Run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: status ${status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
