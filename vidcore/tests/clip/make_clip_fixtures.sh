#!/bin/sh
# An x264 clip the engine's decoder plays (CAVLC, no loop filter, P pictures,
# a key picture every 5) and FFmpeg's decode of it as planar YUV 4:2:0, the
# oracle for the pictures of clipped and merged recordings; MPEG audio for
# the program-stream recordings.
set -eu
out="$SUITE_FIXTURE_DIR/fileclip"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=96x64:rate=25" \
    -frames:v 20 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --profile baseline --no-cabac --no-deblock --bframes 0 --keyint 5 --min-keyint 5 \
    --no-scenecut --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/clip.264" -pix_fmt yuv420p \
    -f rawvideo -y "$out/clip.yuv"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=32000" -t 1 -ac 1 \
    -c:a mp2 -b:a 64k -f mp2 -y "$out/clip.mp2"
touch "$stamp"
