#!/bin/sh
# x264 streams in the coding subset that converts to level-90 ORV264 frames,
# each with FFmpeg's decode (raw yuv420p, display order) and FFmpeg's
# macroblock-type grid of every picture (display order): the oracles.
set -eu
out="$SUITE_FIXTURE_DIR/orv264"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

enc() {  # name size frames [x264 options]
    name=$1
    size=$2
    frames=$3
    shift 3
    # A slow turn gives vectors, noise a residual.
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
        -i "testsrc=size=$size:rate=25,rotate=a=0.03*n:fillcolor=gray,noise=alls=8:allf=t" \
        -frames:v "$frames" -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/$name.y4m"
    x264 --quiet --threads 1 --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --no-weightb --weightp 0 \
        --direct temporal --b-pyramid none --bframes 2 --qp 26 --no-mbtree --aq-mode 0 --no-psy \
        --deblock 0:0 "$@" -o "$out/$name.264" "$tmp/$name.y4m" 2>/dev/null
    ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/$name.264" -f rawvideo -pix_fmt yuv420p \
        -y "$out/$name.yuv"
    # -nostats: a progress line (ending in a carriage return) would run into the next log
    # line and hide it from the filter, losing a picture of the grid.
    ffmpeg -nostdin -hide_banner -nostats -threads 1 -debug mb_type -i "$out/$name.264" -f null - 2>&1 |
        sed -n 's/^\[h264 @ [^]]*\] //p' | grep -E '^New frame, type: [IPB]$|^([a-zA-Z<>]..)+ *$' \
        >"$out/$name.mbtypes"
}

enc cif 352x288 10 --keyint 6
enc cif-crop 352x280 4
enc 4cif 704x576 4
touch "$stamp"
