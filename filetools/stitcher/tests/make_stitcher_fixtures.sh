#!/bin/sh
# Stitcher's recordings, by the program given, beside Cliplib's.
set -eu
maker="$1"
out="$SUITE_FIXTURE_DIR/stitcher"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$maker" ]; then
    exit 0
fi
mkdir -p "$out"
ASAN_OPTIONS=detect_leaks=0 "$maker" "$out"
touch "$stamp"
