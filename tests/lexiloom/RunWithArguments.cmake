# Runs lexiloom with ARGUMENTS (a list) in a fresh folder that holds a
# complete.txt and a stage file of an earlier run, on a standard input that
# a second reader shares, as in
#
#   { lexiloom ARGUMENTS; echo "== status $?"; cat; } < input
#
# EXPECT says what must happen:
#   usage, version  the text is printed, no file is touched, nothing is read
#                   (the version's copyright line holds LICENSE's holder)
#   run             an ordinary run: the arguments are ignored
#   full            the text goes to a full disk (/dev/full): the failed
#                   write is reported, with status 255, and nothing touched
# EMULATOR, when set, runs the program (wine for a Windows build).
cmake_minimum_required(VERSION 3.25)

set(folder ${WORK_DIR}/run)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${folder})
set(earlierResult "earlier result\r\n")
file(WRITE ${folder}/complete.txt "${earlierResult}")
file(WRITE ${folder}/2base.txt "stage file\r\n")
set(input "planet\nsecond line\n")
file(WRITE ${WORK_DIR}/input "${input}")

set(command "'${PROGRAM}'")
if(EMULATOR)
  set(command "'${EMULATOR}' ${command}")
endif()
foreach(argument IN LISTS ARGUMENTS)
  string(APPEND command " '${argument}'")
endforeach()
if(EXPECT STREQUAL "full")
  string(APPEND command " > /dev/full")
endif()
file(WRITE ${WORK_DIR}/session.sh "{ ${command}; echo \"== status $?\"; cat; } < '${WORK_DIR}/input'\n")
execute_process(COMMAND sh ${WORK_DIR}/session.sh
  WORKING_DIRECTORY ${folder}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE shellStatus)
string(REPLACE "\r" "" output "${output}")   # Windows console line ends

set(failures "")
file(GLOB left RELATIVE ${folder} ${folder}/*)
list(SORT left)
if(EXPECT STREQUAL "run")
  # lexiloom prints nothing, and its one read took the whole small input.
  set(expectedOutput "== status 0\n")
  file(SIZE ${folder}/complete.txt resultSize)
  if(NOT left STREQUAL "complete.txt" OR NOT resultSize EQUAL 43200)
    string(APPEND failures "the run left ${left}, complete.txt of ${resultSize} bytes\n")
  endif()
else()
  if(EXPECT STREQUAL "full")
    set(printed "")
  elseif(EXPECT STREQUAL "version")
    # The GNU coding standards' lines, the holder as LICENSE names it.
    file(STRINGS ${LICENSE} copyright REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
    string(REPLACE "(c)" "(C)" copyright "${copyright}")
    set(printed "lexiloom (wordkit) ${VERSION}\n${copyright}\n"
      "License MIT: <https://opensource.org/license/mit>\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n")
    string(CONCAT printed ${printed})
  else()
    # Whatever came before the shell's status line, checked for its gist.
    string(FIND "${output}" "== status " statusAt)
    string(SUBSTRING "${output}" 0 ${statusAt} printed)
    if(NOT printed MATCHES "^usage: lexiloom < word-file\n(.*\n)?$"
       OR NOT printed MATCHES "complete\\.txt" OR NOT printed MATCHES "--version")
      string(APPEND failures "the usage does not say how to run, what is written, or --version\n")
    endif()
  endif()
  set(status 0)
  if(EXPECT STREQUAL "full")
    set(status 255)
    set(expectedErrors "lexiloom: cannot write standard output: No space left on device\n")
  endif()
  set(expectedOutput "${printed}== status ${status}\n${input}")
  # Compared as bytes: a text read would drop the carriage return.
  file(READ ${folder}/complete.txt result HEX)
  string(HEX "${earlierResult}" earlierResult)
  if(NOT left STREQUAL "2base.txt;complete.txt" OR NOT result STREQUAL earlierResult)
    string(APPEND failures "the folder holds ${left}; complete.txt holds (hex) ${result}\n")
  endif()
endif()
if(NOT output STREQUAL expectedOutput)
  string(APPEND failures "printed:\n${output}expected:\n${expectedOutput}")
endif()
if(NOT EMULATOR AND NOT errors STREQUAL "${expectedErrors}")
  string(APPEND failures "standard error: ${errors}")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "lexiloom ${ARGUMENTS}:\n${failures}")
endif()
