#!/bin/sh
# An x264 stream in the converter's subset with fixed B pairs (every P
# anchor brings two B pictures, so its group is of type 0x1005), and FFmpeg's
# decode of it (raw yuv420p, display order).
set -eu
out="$SUITE_FIXTURE_DIR/orv264"
stamp="$out/.bpairs-done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc=size=176x144:rate=25,rotate=a=0.03*n:fillcolor=gray,noise=alls=8:allf=t" \
    -frames:v 13 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/bpairs.y4m"
x264 --quiet --threads 1 --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --no-weightb --weightp 0 \
    --direct temporal --b-pyramid none --bframes 2 --b-adapt 0 --qp 26 --no-mbtree --aq-mode 0 --no-psy \
    --deblock 0:0 --keyint 250 -o "$out/bpairs.264" "$tmp/bpairs.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/bpairs.264" -f rawvideo -pix_fmt yuv420p \
    -y "$out/bpairs.yuv"
touch "$stamp"
