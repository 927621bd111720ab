# Runs COMMAND and fails unless it exits 0 and prints exactly the contents
# of EXPECTED.
execute_process(COMMAND ${COMMAND}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "status ${status}\nprinted:\n${output}${errors}\nexpected:\n${expected}")
endif()
