#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, each from a fresh working copy
# of its seed corpus, and fails when any of them crashes or breaks a rule.
#
#   fuzz/run.sh [BUILD_DIR [TARGET...]]   BUILD_DIR defaults to build/fuzz
#   FUZZ_SECONDS=10 fuzz/run.sh           seconds per target, default 60
#
# The working corpora, logs and any crashing inputs are left in
# fuzz/corpus-work/<target>/.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/fuzz}"
[ $# -gt 0 ] && shift
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_inttext fuzz_entry_points fuzz_line_reader fuzz_generator)
fi

failed=0
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  work="$here/corpus-work/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/tmp"
  cp "$here/corpus/$target"/* "$work/corpus/"
  seeds=$(find "$work/corpus" -type f | wc -l)

  if TMPDIR="$work/tmp" "$binary" -max_total_time="$seconds" -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1; then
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
