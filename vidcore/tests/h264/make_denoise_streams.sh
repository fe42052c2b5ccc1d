#!/bin/sh
# A still scene under temporal noise, x264 P pictures with FFmpeg's decode of
# it: the noise filter's stream tests.
set -eu
out="$SUITE_FIXTURE_DIR/h264/denoise"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# One picture repeated, so only the noise changes; a low QP keeps the noise.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc=size=176x144:rate=25,trim=end_frame=1,loop=loop=7:size=1,noise=alls=4:allf=t" \
    -frames:v 8 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/still.y4m"
for cabac in cabac no-cabac; do
    name="still-$cabac"
    x264 --quiet --threads 1 --"$cabac" --qp 14 --deadzone-inter 0 --bframes 0 --ref 1 -o "$out/$name.264" "$tmp/still.y4m" 2>/dev/null
    ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/$name.264" -f rawvideo -pix_fmt yuv420p \
        -y "$out/$name.yuv"
done
touch "$stamp"
