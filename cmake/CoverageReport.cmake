# cmake -D BUILD_DIR=... -D MODE=reset -P CoverageReport.cmake
# cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D GCOVR=... -D GCOV=... -D MODE=tracefile -P CoverageReport.cmake
# cmake -D BUILD_DIR=... -D SOURCE_DIR=... -D GCOVR=... [-D TRACEFILES=...] -D MODE=report -P CoverageReport.cmake
#
# reset: deletes every .gcda count file under BUILD_DIR and the build's
# tracefile, and the notes of objects that the build no longer makes.
# tracefile: the counts of lexiloom/ and dicecup/ in BUILD_DIR, read with
# GCOV (the gcov of the build's compiler), as a gcovr JSON tracefile,
# BUILD_DIR/coverage/tracefile.json.  Source paths in it are relative to
# SOURCE_DIR, so the same file's counts from builds for different systems
# merge line by line.
# report: that tracefile merged with TRACEFILES (other builds' tracefiles):
# an HTML report in BUILD_DIR/coverage, and for each deliverable the line
# and branch figures of each of its files and every line and branch that no
# test reached, on any of the builds.
cmake_minimum_required(VERSION 3.25)

set(tracefile "${BUILD_DIR}/coverage/tracefile.json")

# Notes (.gcno) are left behind by objects that the build no longer makes,
# when a source is deleted or moves to another target.  gcov would report
# their lines and branches as never run, so the notes, and counts, of every
# object that compile_commands.json does not name are deleted.
function(RemoveStaleNotes)
  file(STRINGS "${BUILD_DIR}/compile_commands.json" commands REGEX "^  \"command\": ")
  set(objects)
  foreach(command IN LISTS commands)
    if(command MATCHES " -o ([^ ]+)\\.o(bj)? ")
      list(APPEND objects "${BUILD_DIR}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT objects)
    message(FATAL_ERROR "No objects found in ${BUILD_DIR}/compile_commands.json")
  endif()
  file(GLOB_RECURSE notes "${BUILD_DIR}/*.gcno")
  foreach(note IN LISTS notes)
    string(REGEX REPLACE "\\.gcno$" "" object "${note}")
    if(NOT object IN_LIST objects)
      file(REMOVE "${note}" "${object}.gcda")
    endif()
  endforeach()
endfunction()

if(MODE STREQUAL "reset")
  RemoveStaleNotes()
  file(GLOB_RECURSE counts "${BUILD_DIR}/*.gcda")
  if(counts)
    file(REMOVE ${counts})
  endif()
  file(REMOVE "${tracefile}")
  return()
endif()

set(deliverables lexiloom dicecup)
set(filters)
foreach(deliverable IN LISTS deliverables)
  list(APPEND filters --filter "${SOURCE_DIR}/${deliverable}/")
endforeach()
file(MAKE_DIRECTORY "${BUILD_DIR}/coverage")

if(MODE STREQUAL "tracefile")
  RemoveStaleNotes()
  # The product's objects are built in the deliverables' own build
  # folders; test programs link them from there, so all of their counts
  # are found there too.
  set(searchPaths)
  foreach(deliverable IN LISTS deliverables)
    list(APPEND searchPaths "${BUILD_DIR}/${deliverable}")
  endforeach()
  execute_process(
    COMMAND "${GCOVR}" --gcov-executable "${GCOV}" --root "${SOURCE_DIR}"
            --exclude-unreachable-branches --exclude-throw-branches
            ${filters} --json "${tracefile}" ${searchPaths}
    COMMAND_ERROR_IS_FATAL ANY)
  return()
endif()

if(NOT MODE STREQUAL "report")
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

# Every build's counts must be there and not older than the sources: a
# report that silently lacks one system's half, or counts lines of an
# earlier version of a file, would say nothing true.
file(GLOB_RECURSE sources "${SOURCE_DIR}/lexiloom/*" "${SOURCE_DIR}/dicecup/*")
set(traces)
set(builds)
foreach(trace IN ITEMS "${tracefile}" ${TRACEFILES})
  get_filename_component(build "${trace}/../.." ABSOLUTE)
  file(RELATIVE_PATH build "${SOURCE_DIR}" "${build}")
  if(NOT EXISTS "${trace}")
    message(FATAL_ERROR "No coverage counts of ${build}: ${trace} is missing.  "
      "`make coverage` runs every coverage build's suite before the report.")
  endif()
  foreach(source IN LISTS sources)
    if(NOT "${trace}" IS_NEWER_THAN "${source}")
      file(RELATIVE_PATH source "${SOURCE_DIR}" "${source}")
      message(WARNING "The counts of ${build} predate ${source}: run `make coverage` again.")
      break()
    endif()
  endforeach()
  list(APPEND traces "${trace}")
  list(APPEND builds "${build}")
endforeach()

# gcovr merges a file's functions by name and takes one name for one
# definition, but a function defined once per system (#ifdef _WIN32 ...
# #else) has one name on two lines, one in each build.  Those are two
# functions: each is renamed "NAME (line N)" in copies of the tracefiles,
# which are what is merged.
set(traceIndexes)
set(index 0)
foreach(trace IN LISTS traces)
  file(READ "${trace}" json_${index})
  list(APPEND traceIndexes ${index})
  math(EXPR index "${index} + 1")
endforeach()
foreach(pass collect rename)
  set(merged)
  foreach(index IN LISTS traceIndexes)
    set(json "${json_${index}}")
    string(JSON fileCount LENGTH "${json}" files)
    set(fileIndex 0)
    while(fileIndex LESS fileCount)
      string(JSON entry GET "${json}" files ${fileIndex})
      string(JSON path GET "${entry}" file)
      string(JSON functionCount LENGTH "${entry}" functions)
      set(renamed FALSE)
      set(functionIndex 0)
      while(functionIndex LESS functionCount)
        string(JSON name GET "${entry}" functions ${functionIndex} name)
        string(JSON line GET "${entry}" functions ${functionIndex} lineno)
        string(MD5 key "${path}\n${name}")
        if(pass STREQUAL "collect")
          list(APPEND lines_${key} ${line})
          list(REMOVE_DUPLICATES lines_${key})
        else()
          list(LENGTH lines_${key} definitions)
          if(definitions GREATER 1)
            string(REPLACE "\\" "\\\\" name "${name}")
            string(REPLACE "\"" "\\\"" name "${name}")
            string(JSON entry SET "${entry}" functions ${functionIndex} name "\"${name} (line ${line})\"")
            set(renamed TRUE)
          endif()
        endif()
        math(EXPR functionIndex "${functionIndex} + 1")
      endwhile()
      if(renamed)
        string(JSON json SET "${json}" files ${fileIndex} "${entry}")
      endif()
      math(EXPR fileIndex "${fileIndex} + 1")
    endwhile()
    if(pass STREQUAL "rename")
      file(WRITE "${BUILD_DIR}/coverage/merge/${index}.json" "${json}")
      list(APPEND merged --add-tracefile "${BUILD_DIR}/coverage/merge/${index}.json")
    endif()
  endforeach()
endforeach()
set(common --root "${SOURCE_DIR}" ${merged})

execute_process(
  COMMAND "${GCOVR}" ${common} ${filters} --html-details "${BUILD_DIR}/coverage/index.html"
  COMMAND_ERROR_IS_FATAL ANY)

list(JOIN builds ", " builds)
message("Counts of the suites of ${builds}, merged")
foreach(deliverable IN LISTS deliverables)
  set(filter --filter "${SOURCE_DIR}/${deliverable}/")
  message("== ${deliverable}/: lines and branches not reached")
  # Lines, then branches with the totals of all three.  Each file's row
  # stays, so the table shows every platform file that was counted.
  foreach(metric "--txt" "--branches;--txt;--print-summary")
    execute_process(
      COMMAND "${GCOVR}" ${common} ${filter} ${metric}
      OUTPUT_VARIABLE report
      COMMAND_ERROR_IS_FATAL ANY)
    # The report's banner says nothing.
    string(REPLACE ";" "," report "${report}")
    string(REPLACE "\n" ";" lines "${report}")
    set(kept)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "Coverage Report|^Directory:|^-+$")
        list(APPEND kept "${line}")
      endif()
    endforeach()
    list(JOIN kept "\n" report)
    message("${report}\n")
  endforeach()
endforeach()
message("HTML report: ${BUILD_DIR}/coverage/index.html")
