#!/bin/sh
# A walk through every window, property page and dialog of the terminal tool (offline edit, the
# exports, print preview, online against the terminal simulator, terminal, trace, comparison,
# download), a picture of each saved for looking at.
# Usage: app/bench/walk.sh [build dir, default out] [picture folder, default /tmp/qzv-walk]   (by hand)
# Needs Xvfb (a real X server: native title bars aside, pictures as a user sees them).
# QZV_WALK_ONLINE_ONLY=1 skips the offline part.
set -e
build=${1:-out}
dir=${2:-/tmp/qzv-walk}
cmake --build "$build" --target walkshots qzv-sim Corvane >/dev/null
rm -rf "$dir"
mkdir -p "$dir"
display=:$(( $$ % 500 + 100 ))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb"' EXIT
sleep 1
cd "$build/tests"
DISPLAY=$display QT_QPA_PLATFORM=xcb QZV_WALK_DIR="$dir" ./walkshots
echo "pictures in $dir"
