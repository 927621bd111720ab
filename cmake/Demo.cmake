# Runs the release build on a sample word in a fresh folder and shows the
# result.  Called by `make demo` with BUILD_DIR set and the word in the
# environment variable WORDKIT_DEMO_WORD, which takes any text as it is
# (-D WORD=... works too when run by hand).
if(NOT BUILD_DIR)
  message(FATAL_ERROR "BUILD_DIR is not set")
endif()
if(DEFINED ENV{WORDKIT_DEMO_WORD})
  set(WORD "$ENV{WORDKIT_DEMO_WORD}")
endif()
if(NOT DEFINED WORD OR WORD STREQUAL "")
  set(WORD abcdef)
endif()

set(out "${BUILD_DIR}/demo-output")
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")
file(WRITE "${out}.stdin" "${WORD}\n")

execute_process(
  COMMAND "${BUILD_DIR}/lexiloom/lexiloom"
  WORKING_DIRECTORY "${out}"
  INPUT_FILE "${out}.stdin"
  RESULT_VARIABLE status)
file(REMOVE "${out}.stdin")

file(STRINGS "${out}/complete.txt" lines)
list(LENGTH lines count)
list(GET lines 0 first)
list(GET lines -1 last)
file(GLOB left RELATIVE "${out}" "${out}/*")
message("lexiloom on \"${WORD}\": exit status ${status}")
message("  result:      ${out}/complete.txt")
message("  folder holds: ${left}")
message("  lines:       ${count}")
message("  first line:  ${first}")
message("  last line:   ${last}")

# The example host (examples/host.c), given the built plugin's path, seeds
# it with its default, 42, and draws three times from 1 to 6, printing
# what each of the four calls returns: the command and output README shows.
message("")
execute_process(
  COMMAND "${BUILD_DIR}/examples/dicecup-host" "${BUILD_DIR}/dicecup/dicecup.so"
  RESULT_VARIABLE host_status)
if(NOT host_status EQUAL 0)
  message(FATAL_ERROR "dicecup-host failed: ${host_status}")
endif()
