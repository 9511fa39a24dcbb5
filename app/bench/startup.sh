#!/bin/sh
# Cold start of the program to its first shown main window, on the shipped catalogue, against a
# bare Qt Widgets program (a main window with a menu and a toolbar) started and closed the same way.
# Usage: app/bench/startup.sh [build dir, default out] [runs, default 10]   (run by hand)
# Builds the startupbench and barewindowbench targets first; they run from the program folder,
# beside the catalogue, in turns (ours, bare, ours, ...). Prints the median of each, to the first
# shown window and to the end of the process, and their ratios. QT_QPA_PLATFORM decides the
# platform (offscreen unless set; run under xvfb-run with QT_QPA_PLATFORM=xcb for a real server).
set -e
build=${1:-out}
runs=${2:-10}
cmake --build "$build" --target startupbench barewindowbench >/dev/null
bin="$build/bin"
profile=$(mktemp)
times=$(mktemp)
trap 'rm -f "$profile" "$times"' EXIT
export QZV_PROFILE="$profile" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
i=0
while [ "$i" -lt "$runs" ]; do
    for program in startupbench barewindowbench; do
        start=$(date +%s%N)
        shown=$("$bin/$program" 2>/dev/null)
        end=$(date +%s%N)
        echo "$program $(( (shown - start) / 1000 )) $(( (end - start) / 1000 ))" >>"$times"
    done
    i=$((i + 1))
done
median() { # program, column: the median in ms
    awk -v p="$1" -v c="$2" '$1 == p { print $c }' "$times" | sort -n \
        | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'
}
ours_shown=$(median startupbench 2)
ours_end=$(median startupbench 3)
bare_shown=$(median barewindowbench 2)
bare_end=$(median barewindowbench 3)
echo "program: shown $ours_shown ms, ended $ours_end ms (median of $runs)"
echo "bare window: shown $bare_shown ms, ended $bare_end ms"
awk -v a="$ours_shown" -v b="$bare_shown" -v c="$ours_end" -v d="$bare_end" \
    'BEGIN { printf "ratio: shown %.2f, ended %.2f\n", a / b, c / d }'
