#!/bin/sh
# Snipper's recordings: 10 s x264 streams of 192 x 128 and 96 x 64 pictures
# the engine decodes (a key picture every 1.2 s) and MPEG audio, made into
# program streams by the program given.
set -eu
maker="$1"
out="$SUITE_FIXTURE_DIR/snipper"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$maker" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for stream in pic:192x128:20 small:96x64:32; do
    name=${stream%%:*}
    size=${stream#*:}
    size=${size%:*}
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25" \
        -frames:v 250 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
    x264 --quiet --profile baseline --no-cabac --bframes 0 --keyint 30 --min-keyint 30 \
        --no-scenecut --threads 1 --crf "${stream##*:}" -o "$out/$name.264" "$tmp/in.y4m" 2>/dev/null
done
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=32000" -t 11 -ac 1 \
    -c:a mp2 -b:a 64k -f mp2 -y "$out/pic.mp2"
ASAN_OPTIONS=detect_leaks=0 "$maker" "$out"
touch "$stamp"
