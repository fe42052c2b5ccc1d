#!/bin/sh
# Intra-only CAVLC H.264 at 704 x 576 from x264 for the play window's runs
# through the engine: the raw stream (wrapped into the maker's recording by
# the test) and the same pictures in an MPEG transport stream from FFmpeg.
set -eu
out="$SUITE_FIXTURE_DIR/playwnd"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=704x576:rate=25" \
    -frames:v 12 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --keyint 1 --no-cabac --no-deblock --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -r 25 -f h264 -i "$out/clip.264" -c copy -f mpegts -y "$out/clip.ts"
touch "$stamp"
