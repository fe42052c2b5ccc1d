#!/bin/sh
# Test pictures for the snapshot tests: one raw yuv420p frame of ffmpeg's testsrc2 per size.
set -eu
out="$SUITE_FIXTURE_DIR/picture"
mkdir -p "$out"
for size in 352x288 704x288 704x240 720x1080 720x1084 640x360 704x576 1920x1080 350x198 360x288; do
    f="$out/testsrc2_$size.yuv"
    if [ -s "$f" ] && [ "$f" -nt "$0" ]; then continue; fi
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=$size:rate=1" -frames:v 1 \
        -pix_fmt yuv420p -f rawvideo "$f.tmp"
    mv "$f.tmp" "$f"
done
