# cmake -D BUILD_DIR=... -D MODE=reset -P CoverageReport.cmake
# cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D GCOVR=... -D MODE=report -P CoverageReport.cmake
#
# reset: deletes every .gcda count file under BUILD_DIR.
# report: an HTML report of lexiloom/ and dicecup/ in BUILD_DIR/coverage,
# and for each deliverable its line and branch totals and every line and
# branch that no test reached.
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "reset")
  file(GLOB_RECURSE counts "${BUILD_DIR}/*.gcda")
  if(counts)
    file(REMOVE ${counts})
  endif()
  return()
endif()

# The product's objects are built in the deliverables' own build folders;
# test programs link them from there, so all of their counts are found
# there too.
set(deliverables lexiloom dicecup)
set(common --root "${SOURCE_DIR}" --exclude-unreachable-branches --exclude-throw-branches)
foreach(deliverable IN LISTS deliverables)
  list(APPEND common "${BUILD_DIR}/${deliverable}")
endforeach()
file(MAKE_DIRECTORY "${BUILD_DIR}/coverage")

set(filters)
foreach(deliverable IN LISTS deliverables)
  list(APPEND filters --filter "${SOURCE_DIR}/${deliverable}/")
endforeach()
execute_process(
  COMMAND "${GCOVR}" ${common} ${filters} --html-details "${BUILD_DIR}/coverage/index.html"
  COMMAND_ERROR_IS_FATAL ANY)

foreach(deliverable IN LISTS deliverables)
  set(filter --filter "${SOURCE_DIR}/${deliverable}/")
  message("== ${deliverable}/: lines and branches not reached")
  # Lines, then branches with the totals of all three.
  foreach(metric "--txt" "--branches;--txt;--print-summary")
    execute_process(
      COMMAND "${GCOVR}" ${common} ${filter} ${metric}
      OUTPUT_VARIABLE report
      COMMAND_ERROR_IS_FATAL ANY)
    # Rows of files with nothing missing say nothing more; nor does the
    # report's banner.
    string(REPLACE ";" "," report "${report}")
    string(REPLACE "\n" ";" lines "${report}")
    set(kept)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES " (100|--)%[ ]*$|Coverage Report|^Directory:|^-+$" OR line MATCHES "^TOTAL")
        list(APPEND kept "${line}")
      endif()
    endforeach()
    list(JOIN kept "\n" report)
    message("${report}\n")
  endforeach()
endforeach()
message("HTML report: ${BUILD_DIR}/coverage/index.html")
