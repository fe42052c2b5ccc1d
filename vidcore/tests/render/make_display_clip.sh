#!/usr/bin/env bash
# Short MPEG-4 Part 2 and H.264 clips of smooth moving gradients for the video
# display under a real window, with FFmpeg's decodes of them converted to RGB.
# The x264 clip is intra-only CAVLC without the loop filter.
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
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff -f lavfi -i "nullsrc=s=176x144:r=25,format=yuv420p,geq=lum='30+X/1.5+Y/2+4*N':cb='90+Y/2':cr='170-X/3'" \
   -frames:v 5 -f yuv4mpegpipe "$tmp/in.y4m"
x264 --quiet --profile baseline --no-deblock --bframes 0 --keyint 1 --no-scenecut \
   --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ff -threads 1 -i "$out/clip.264" -pix_fmt bgra -sws_flags +accurate_rnd+bitexact -f rawvideo "$out/clip264.bgra"
# 640 x 360, coded as 640 x 368 with a cropping window, and FFmpeg's decode of it.
ff -f lavfi -i "testsrc2=size=640x360:rate=25" -frames:v 2 -pix_fmt yuv420p -f yuv4mpegpipe "$tmp/wide.y4m"
x264 --quiet --profile baseline --no-deblock --bframes 0 --keyint 1 --no-scenecut \
   --threads 1 -o "$out/wide.264" "$tmp/wide.y4m" 2>/dev/null
ff -threads 1 -i "$out/wide.264" -pix_fmt bgra -sws_flags +accurate_rnd+bitexact -f rawvideo "$out/wide.bgra"
touch "$stamp"
