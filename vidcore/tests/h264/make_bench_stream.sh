#!/bin/sh
# The speed benchmark's inputs: 300 frames of 1080p made by x264.
# Usage: make_bench_stream.sh KIND OUT.264, KIND one of
#   film      CABAC, --preset medium --tune film, about 6 Mbit/s
#   baseline  CAVLC, baseline profile, about 4 Mbit/s (a camera's usual stream)
#   noisy     CABAC, heavy noise, about 30 Mbit/s
set -eu
kind=$1
out=$2
if [ -s "$out" ] && [ "$out" -nt "$0" ]; then
    exit 0
fi
case $kind in
film) noise=6 x264opts="--preset medium --tune film --bitrate 6000" ;;
baseline) noise=3 x264opts="--preset medium --profile baseline --bitrate 4000" ;;
noisy) noise=24 x264opts="--preset medium --bitrate 24000" ;;
*) echo "make_bench_stream.sh: unknown kind $kind" >&2; exit 2 ;;
esac
mkdir -p "$(dirname "$out")"
tmp="$out.part"
trap 'rm -f "$tmp"' EXIT
echo "making $out (300 frames, 1920x1080, $kind) ..." >&2
# shellcheck disable=SC2086
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=1920x1080:rate=25,noise=alls=$noise:allf=t" -frames:v 300 -pix_fmt yuv420p \
    -f yuv4mpegpipe - |
    x264 --quiet $x264opts --demuxer y4m -o "$tmp" - 2>/dev/null
mv "$tmp" "$out"
