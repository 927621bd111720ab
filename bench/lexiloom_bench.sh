#!/usr/bin/env bash
# Runs lexiloom on the word abcdef in a fresh folder, and beside it, in the
# same run, peer_lexiloom.py: the Python script a user would write instead.
# The two results are checked to be the same bytes before anything is timed.
# Reports the median wall time of each (hyperfine, or a plain loop where it
# is missing), the peak resident set of one run (/usr/bin/time -v), and of
# one lexiloom run that replaces an earlier result the system calls
# (strace -f -c) and the instructions (valgrind's callgrind), and checks
# the targets.
#
# Usage: [PYTHON=interpreter] lexiloom_bench.sh PATH-TO-LEXILOOM [RUNS]
set -euo pipefail

lexiloom=$(realpath "$1")
runs=${2:-200}
peer=$(cd "$(dirname "$0")" && pwd)/peer_lexiloom.py
# The distribution's interpreter where there is one, as a fresh machine runs
# it (PYTHON names another); and the interpreter itself, not a wrapper
# script that finds it.
python=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}
python=$("$python" -c 'import sys; print(sys.executable)')

work=$(mktemp -d "${TMPDIR:-/tmp}/lexiloom-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/lexiloom" "$work/python"
printf 'abcdef\n' >"$work/word"

RunLexiloom() { (cd "$work/lexiloom" && "$lexiloom" <"$work/word"); }
RunPython() { (cd "$work/python" && "$python" "$peer" <"$work/word"); }

Fail() {
    echo "lexiloom_bench: $*" >&2
    exit 1
}

CheckSameOutput() {
    RunLexiloom || Fail "lexiloom exited with status $?"
    RunPython || Fail "the Python script failed"
    cmp "$work/lexiloom/complete.txt" "$work/python/complete.txt" ||
        Fail "complete.txt differs between lexiloom and the Python script"
    local left
    left=$(ls -A "$work/lexiloom")
    [ "$left" = complete.txt ] || Fail "lexiloom left behind: $left"
    echo "complete.txt: $(wc -l <"$work/lexiloom/complete.txt") lines, the same bytes from both"
}

# Median wall time in seconds of lexiloom and of the Python script, one line
# each.  hyperfine subtracts the cost of the shell that starts the command.
MedianTimes() {
    if command -v hyperfine >/dev/null; then
        hyperfine --style basic --warmup 10 --runs "$runs" --export-json "$work/times.json" \
            -n lexiloom "cd '$work/lexiloom' && '$lexiloom' < '$work/word'" \
            -n python "cd '$work/python' && '$python' '$peer' < '$work/word'" >&2
        "$python" -c 'import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(result["median"])' "$work/times.json"
    else
        echo "hyperfine not found: timing $runs runs of each in a plain loop" >&2
        LoopMedian "$work/lexiloom" "$lexiloom"
        LoopMedian "$work/python" "$python" "$peer"
    fi
}

LoopMedian() { # folder command [argument]
    local folder=$1
    shift
    (
        cd "$folder"
        for ((i = 0; i < runs; i++)); do
            start=$EPOCHREALTIME
            "$@" <"$work/word"
            echo "$start $EPOCHREALTIME"
        done
    ) | awk '{ print $2 - $1 }' | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

PeakKibibytes() {
    /usr/bin/time -v "$@" <"$work/word" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# The total of one run, and the write calls among them.
SystemCalls() {
    (cd "$work/lexiloom" && strace -f -c -o "$work/strace.txt" "$lexiloom" <"$work/word")
    awk '$NF == "total" { total = $4 } $NF == "write" { writes = $4 }
         END { print total, writes }' "$work/strace.txt"
}

# The instructions of one run, loader and start-up included.
Instructions() {
    (cd "$work/lexiloom" &&
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$lexiloom" <"$work/word") 2>/dev/null
    awk '$1 == "summary:" { print $2 }' "$work/callgrind.out"
}

# What the dynamic loader maps besides itself and the vDSO.
SharedLibraries() {
    ldd "$lexiloom" 2>&1 | awk '/not a dynamic executable/ { print "none (static)"; exit }
        $1 !~ /^(linux-vdso|\/)/ { printf "%s%s", sep, $1; sep = " " }'
}

Verdict() { # value limit: ok when value <= limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "ok" : "MISSED") }'
}

CheckSameOutput

read -r lexiloomSeconds pythonSeconds < <(MedianTimes | paste -s -d ' ')
wallRatio=$(awk -v a="$lexiloomSeconds" -v b="$pythonSeconds" 'BEGIN { printf "%.4f", a / b }')

lexiloomPeak=n/a pythonPeak=n/a
if [ -x /usr/bin/time ]; then
    lexiloomPeak=$(cd "$work/lexiloom" && PeakKibibytes "$lexiloom")
    pythonPeak=$(cd "$work/python" && PeakKibibytes "$python" "$peer")
fi

calls=n/a writes=n/a
if command -v strace >/dev/null; then
    read -r calls writes < <(SystemCalls)
fi
instructions=n/a
if command -v valgrind >/dev/null; then
    instructions=$(Instructions)
fi

echo
printf '%-34s %14s %14s\n' "" lexiloom "Python script"
awk -v a="$lexiloomSeconds" -v b="$pythonSeconds" \
    'BEGIN { printf "%-34s %11.3f ms %11.3f ms\n", "median wall time", a * 1000, b * 1000 }'
printf '%-34s %10s KiB %10s KiB\n' "peak resident set" "$lexiloomPeak" "$pythonPeak"
printf '%-34s %14s\n' "system calls of one run" "$calls"
printf '%-34s %14s\n' "  of them write" "$writes"
printf '%-34s %14s\n' "instructions of one run" "$instructions"
printf '%-34s %s\n' "shared libraries loaded" "$(SharedLibraries)"
printf '%-34s %s\n' "Python interpreter" "$python ($("$python" -V 2>&1))"
echo
printf '%-34s %10s %8s  %s\n' target value limit verdict
printf '%-34s %10s %8s  %s\n' "wall time / Python script" "$wallRatio" 0.1 "$(Verdict "$wallRatio" 0.1)"
if [ "$lexiloomPeak" != n/a ]; then
    printf '%-34s %10s %8s  %s\n' "peak resident set (KiB)" "$lexiloomPeak" 4096 \
        "$(Verdict "$lexiloomPeak" 4096)"
fi
if [ "$calls" != n/a ]; then
    printf '%-34s %10s %8s  %s\n' "system calls of one run" "$calls" 1000 "$(Verdict "$calls" 1000)"
fi
