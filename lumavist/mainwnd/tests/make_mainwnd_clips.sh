#!/bin/sh
# A small x264 clip with B pictures for the main window's runs through the
# engine (2 s at 25 pictures a second).
set -eu
out="$SUITE_FIXTURE_DIR/mainwnd"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x180:rate=25" \
    -frames:v 50 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 25 --min-keyint 25 \
    --no-scenecut --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
touch "$stamp"
