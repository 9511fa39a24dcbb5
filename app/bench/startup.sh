#!/bin/sh
# Cold start of the program to its first shown main window, on the shipped catalogue.
# Usage: app/bench/startup.sh [build dir, default out] [runs, default 10]   (run by hand)
# Builds the startupbench target first; it runs from the program folder, beside the catalogue.
set -e
build=${1:-out}
runs=${2:-10}
cmake --build "$build" --target startupbench >/dev/null
bin="$build/bin"
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
export QZV_PROFILE="$profile" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
total=0
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    shown=$("$bin/startupbench" 2>/dev/null)
    ms=$(( (shown - start) / 1000000 ))
    echo "run $((i + 1)): $ms ms"
    total=$((total + ms))
    i=$((i + 1))
done
echo "mean: $((total / runs)) ms"
