#!/bin/sh
# A 704x576 H.264 clip at 25 frames per second for the motion-flow play test:
# 40 frames of a picture panning 4 pixels per frame, no B pictures.
set -eu
out="$SUITE_FIXTURE_DIR/mflow"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=1024x576:rate=25,crop=704:576:n*4:0" \
    -frames:v 40 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --bframes 0 --keyint 40 --min-keyint 40 --no-scenecut --threads 1 \
    -o "$out/clip704.264" "$tmp/in.y4m" 2>/dev/null
touch "$stamp"
