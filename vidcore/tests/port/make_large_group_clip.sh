#!/bin/sh
# A high-rate x264 clip (960x540 noise at a low quantiser, every picture about
# 730 KB): its P groups with two B pictures pass 2 MiB. FFmpeg's decode of it
# is the oracle.
set -eu
out="$SUITE_FIXTURE_DIR/largegroup"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error \
    -f lavfi -i "nullsrc=s=960x540:rate=25,geq=lum='random(1)*255':cb=128:cr=128" \
    -frames:v 7 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --qp 4 --ipratio 1 --pbratio 1 --bframes 2 --b-pyramid none --b-adapt 0 \
    --keyint 12 --min-keyint 12 --no-scenecut --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/clip.264" \
    -f rawvideo -pix_fmt yuv420p -y "$out/clip.yuv"
touch "$stamp"
