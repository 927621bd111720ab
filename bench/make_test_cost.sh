#!/usr/bin/env bash
# What `make test` costs once its packages are in: a commit of this tree
# (COMMIT, HEAD unless given) cloned into a fresh folder, then built into
# build/dev and tested there as the dev workflow does, on the first CORES
# cores of the machine (taskset; all of them unless given), CTest running
# as many tests at once as the Makefile has it run there.  Prints the wall
# time of the build (configure included) and of the tests, and the disk
# space build/dev takes after each (du, MB of 10^6 bytes).
#
# Usage: [COMMIT=rev] [CTEST_PARALLEL_LEVEL=jobs] bench/make_test_cost.sh [CORES]
set -euo pipefail

tree=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$cores}
work=$(mktemp -d "${TMPDIR:-/tmp}/make-test-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

git clone --quiet --no-local "$tree" "$work/tree"
git -C "$work/tree" checkout --quiet --detach "${COMMIT:-HEAD}"
cd "$work/tree"

OnCores() { taskset -c "0-$((cores - 1))" "$@"; }
Megabytes() { du -s --block-size=1 build/dev | awk '{ printf "%.1f", $1 / 1e6 }'; }
Seconds() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", to - from }'; }

started=$EPOCHREALTIME
OnCores cmake --preset dev >"$work/build.log" 2>&1
OnCores cmake --build --preset dev >>"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
built=$EPOCHREALTIME
builtSize=$(Megabytes)
status=0
OnCores ctest --preset dev >"$work/test.log" 2>&1 || status=$?
tested=$EPOCHREALTIME
testedSize=$(Megabytes)
grep -E 'tests passed|\((Failed|Timeout)\)' "$work/test.log" || true

echo "$(git log -1 --format='%h %s' | cut -c 1-72)"
printf '%-30s %s\n' "cores, CTest jobs" "$cores, $CTEST_PARALLEL_LEVEL"
printf '%-30s %s s\n' "build (configure included)" "$(Seconds "$started" "$built")"
printf '%-30s %s s\n' "tests" "$(Seconds "$built" "$tested")"
printf '%-30s %s s\n' "in all" "$(Seconds "$started" "$tested")"
printf '%-30s %s MB\n' "build/dev after the build" "$builtSize"
printf '%-30s %s MB\n' "build/dev after the tests" "$testedSize"
exit $status
