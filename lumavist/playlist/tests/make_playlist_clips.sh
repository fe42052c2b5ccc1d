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
# With two B pictures: a transport stream from FFmpeg, its elementary stream,
# and FFmpeg's first picture of it.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=320x240:rate=25" -frames:v 50 \
    -pix_fmt yuv420p -c:v libx264 -threads 1 -x264-params "bframes=2:b-pyramid=0:b-adapt=0:keyint=25:scenecut=0" \
    -f mpegts -y "$out/clip_b.ts"
ffmpeg -nostdin -hide_banner -loglevel error -i "$out/clip_b.ts" -c copy -f h264 -y "$out/clip_b.264"
ffmpeg -nostdin -hide_banner -loglevel error -i "$out/clip_b.ts" -frames:v 1 -f rawvideo -pix_fmt yuv420p \
    -y "$out/first_b.yuv"
touch "$stamp"
