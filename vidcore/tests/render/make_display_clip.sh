#!/usr/bin/env bash
# A short MPEG-4 Part 2 clip of smooth moving gradients for the video display
# under a real window, with FFmpeg's decode of it converted to RGB.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/videodisplay"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }
ff -f lavfi -i "nullsrc=s=176x144:r=25,format=yuv420p,geq=lum='30+X/1.5+Y/2+4*N':cb='90+Y/2':cr='170-X/3'" \
   -frames:v 5 -threads 1 -c:v mpeg4 -q:v 2 -bf 0 -g 100 -f m4v "$out/clip.m4v"
ff -threads 1 -idct xvid -flags +bitexact -i "$out/clip.m4v" -pix_fmt bgra \
   -sws_flags +accurate_rnd+bitexact -f rawvideo "$out/clip.bgra"
touch "$stamp"
