#!/usr/bin/env bash
# Files of known content for the file-function tests.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/os"
mkdir -p "$out"
# 16x16 pixels of one RGB colour: 768 bytes repeating 10 20 30.
if [ ! -s "$out/known.rgb" ] || [ "$0" -nt "$out/known.rgb" ]; then
  ffmpeg -v error -y -f lavfi -i color=c=0x102030:s=16x16,format=rgb24 -frames:v 1 -f rawvideo "$out/known.rgb"
fi
