#!/bin/sh
# A 10 s x264 stream of small pictures the engine decodes (CAVLC, no loop
# filter, P pictures, a key picture every 1.2 s), MPEG audio for program
# streams, and a transport stream of the same pictures; then, by the program
# given, recordings made of them.
set -eu
maker="$1"
out="$SUITE_FIXTURE_DIR/cliplib"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$maker" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=64x48:rate=25" \
    -frames:v 250 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --profile baseline --no-cabac --no-deblock --bframes 0 --keyint 30 --min-keyint 30 \
    --no-scenecut --threads 1 -o "$out/ten.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=32000" -t 11 -ac 1 \
    -c:a mp2 -b:a 64k -f mp2 -y "$out/ten.mp2"
ffmpeg -nostdin -hide_banner -loglevel error -r 25 -i "$out/ten.264" -c copy -f mpegts -y "$out/ten.ts"
ASAN_OPTIONS=detect_leaks=0 "$maker" "$out"
touch "$stamp"
