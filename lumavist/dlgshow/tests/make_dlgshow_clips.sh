#!/bin/sh
# Small intra-only CAVLC H.264 without deblocking from x264 for the display
# area's runs through the engine, and FFmpeg's decode of it as raw YUV and RGB.
set -eu
out="$SUITE_FIXTURE_DIR/dlgshow"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=96x64:rate=25" \
    -frames:v 10 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --keyint 1 --no-cabac --no-deblock --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -f h264 -i "$out/clip.264" -f rawvideo -pix_fmt yuv420p \
    -y "$out/clip.yuv"
ffmpeg -nostdin -hide_banner -loglevel error -f h264 -i "$out/clip.264" -f rawvideo -pix_fmt rgb24 \
    -y "$out/clip.rgb"
# Two pictures each at the sizes whose snapshots need 2,027,520 free bytes.
for size in 704x576 704x288; do
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=$size:rate=25" \
        -frames:v 2 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/big.y4m"
    x264 --quiet --keyint 1 --no-cabac --no-deblock --threads 1 -o "$out/clip_$size.264" "$tmp/big.y4m" 2>/dev/null
done
# Two seconds with two B pictures (the sample's kind) in a transport stream
# from FFmpeg, its elementary stream, and FFmpeg's decode of it.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=176x144:rate=25" \
    -frames:v 50 -pix_fmt yuv420p -c:v libx264 -threads 1 \
    -x264-params "bframes=2:b-pyramid=0:b-adapt=0:keyint=25:min-keyint=25:scenecut=0" -f mpegts -y "$out/clip_b.ts"
ffmpeg -nostdin -hide_banner -loglevel error -i "$out/clip_b.ts" -c copy -f h264 -y "$out/clip_b.264"
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/clip_b.ts" -f rawvideo -pix_fmt yuv420p \
    -y "$out/clip_b.yuv"
touch "$stamp"
