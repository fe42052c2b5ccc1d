#!/bin/sh
# Small CAVLC, unfiltered H.264 from x264 for the file information dialog's
# runs through the engine: the raw stream (wrapped into the maker's recording
# by the test) and the same pictures with MPEG audio in a transport stream.
set -eu
out="$SUITE_FIXTURE_DIR/lumavist_fileinfo"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=176x144:rate=25" \
    -frames:v 75 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --keyint 25 --bframes 0 --no-cabac --no-deblock --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -r 25 -f h264 -i "$out/clip.264" \
    -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=3" \
    -map 0:v -map 1:a -c:v copy -c:a mp2 -b:a 64k -f mpegts -y "$out/clip.ts"
touch "$stamp"
