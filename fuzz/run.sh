#!/usr/bin/env bash
# Runs fuzz targets for a bounded time, each from a fresh working copy of
# its seed corpus, and fails when any of them crashes or breaks a rule.
# `make fuzz` runs it through the fuzz-run target of the fuzz preset's
# build, which names every target of fuzz/CMakeLists.txt.
#
#   fuzz/run.sh [BUILD_DIR [TARGET...]]   BUILD_DIR defaults to build/fuzz;
#                                         no TARGET: every fuzz_* it holds
#   FUZZ_SECONDS=10 fuzz/run.sh           seconds per target, default 60
#
# The seed corpora in fuzz/corpus/<target>/ are only read.  Everything a
# run writes, its working corpus, log, temporary files and any crashing
# input, is in BUILD_DIR/fuzz/runs/<target>/, made anew each run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build/fuzz}" && pwd)"
[ $# -gt 0 ] && shift
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/fuzz/fuzz_*; do
    [ -x "$binary" ] && targets+=("$(basename "$binary")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "run.sh: no fuzz targets in $build/fuzz (build the fuzz preset first)" >&2
  exit 2
fi

failed=0
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  work="$build/fuzz/runs/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/tmp"
  cp "$here/corpus/$target"/* "$work/corpus/"
  seeds=$(find "$work/corpus" -type f | wc -l)

  # Run from the working folder, so that nothing the fuzzer writes beside
  # its paths lands where the script was started.
  if (cd "$work" && TMPDIR="$work/tmp" "$binary" -max_total_time="$seconds" -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1); then
    result=ok
  else
    result=FAILED
    failed=1
    tail -n 40 "$work/log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  files=$(find "$work/corpus" -type f | wc -l)
  printf '%-18s %-6s %10s runs in %ss, corpus %s files (%s seeds)\n' \
    "$target" "$result" "${runs:-?}" "$seconds" "$files" "$seeds"
done
exit "$failed"
