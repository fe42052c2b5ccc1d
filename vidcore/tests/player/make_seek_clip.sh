#!/bin/sh
# An H.264 clip without B pictures for the seek and step tests: 26 frames,
# a key frame every 12.
set -eu
out="$SUITE_FIXTURE_DIR/seek"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=96x64:rate=25" \
    -frames:v 26 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --bframes 0 --keyint 12 --min-keyint 12 --no-scenecut --threads 1 \
    -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
touch "$stamp"
