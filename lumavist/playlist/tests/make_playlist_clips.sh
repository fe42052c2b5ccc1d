#!/bin/sh
# Intra-only CAVLC H.264 without deblocking at 320 x 240 from x264 for the
# play list's worker: the test wraps it into the maker's recordings.
set -eu
out="$SUITE_FIXTURE_DIR/playlist"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=320x240:rate=25" \
    -frames:v 10 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --keyint 1 --no-cabac --no-deblock --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -i "$tmp/in.y4m" -frames:v 1 -f rawvideo -pix_fmt yuv420p \
    -y "$out/first.yuv"
touch "$stamp"
