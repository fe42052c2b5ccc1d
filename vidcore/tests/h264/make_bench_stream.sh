#!/bin/sh
# The speed benchmark's default input: 300 frames of 1080p, CABAC, made by
# x264 at --preset medium --tune film. Usage: make_bench_stream.sh OUT.264
set -eu
out=$1
if [ -s "$out" ] && [ "$out" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$(dirname "$out")"
tmp="$out.part"
trap 'rm -f "$tmp"' EXIT
echo "making $out (300 frames, 1920x1080) ..." >&2
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=1920x1080:rate=25,noise=alls=6:allf=t" -frames:v 300 -pix_fmt yuv420p \
    -f yuv4mpegpipe - |
    x264 --quiet --preset medium --tune film --demuxer y4m -o "$tmp" - 2>/dev/null
mv "$tmp" "$out"
