#!/bin/sh
# Cold start of the program to its first shown main window, on the shipped catalogue.
# Usage: app/bench/startup.sh <build dir> [runs]   (run by hand; needs the startupbench target)
set -e
build=${1:?build directory}
runs=${2:-10}
bin="$build/bin"
profile=$(mktemp)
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
rm -f "$profile"
