# MakeSourceTarball(<git work tree> <top folder> <file>): the commit at
# HEAD of the work tree as git archive gives it, every member under the
# one top folder, gzip-compressed without a name or a time of its own, so
# that the bytes depend on the commit alone.  git archive writes the
# commit time into packaging/source-date (export-subst).
function(MakeSourceTarball source top file)
  execute_process(
    COMMAND git -C "${source}" -c tar.umask=0022 archive --format=tar "--prefix=${top}/" HEAD
    COMMAND gzip -9 -n
    OUTPUT_FILE "${file}"
    RESULTS_VARIABLE statuses ERROR_VARIABLE err)
  if(NOT statuses STREQUAL "0;0")
    message(FATAL_ERROR "git archive | gzip: status ${statuses}\n${err}")
  endif()
endfunction()
