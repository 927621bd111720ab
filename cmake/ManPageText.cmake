# ManPageText(<groff> <page> <variable>): the manual page <page> as groff
# renders it for a terminal of 80 columns, in plain ASCII without bold or
# underlining.  The text depends on the page and groff's version only: its
# date is the page's own, its width is fixed and no path goes into it.
#
# Run as a script, it writes that text to OUTPUT with CR LF line ends, as
# the Windows zip ships the manual pages:
#   cmake -D GROFF=<groff> -D PAGE=<page> -D OUTPUT=<file> -P ManPageText.cmake
cmake_minimum_required(VERSION 3.25)

function(ManPageText groff page variable)
  execute_process(COMMAND ${groff} -man -Tascii -P-cbou -rLL=78n -rLT=78n ${page}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff could not render ${page} (status ${status}):\n${errors}")
  endif()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  ManPageText(${GROFF} ${PAGE} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
