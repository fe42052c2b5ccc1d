#!/bin/sh
# The preview's recording: 90.5 s of small H.264 pictures and MPEG audio in a
# transport stream, long enough to seek to 75 s. The half second keeps the
# whole seconds apart from the one frame by which the engine's duration (the
# span of the time stamps) and ffprobe's (one frame more) differ.
set -eu
out="$SUITE_FIXTURE_DIR/recaster"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=160x120:rate=10:duration=90.5" \
    -f lavfi -i "sine=frequency=440:sample_rate=32000:duration=90.5" \
    -c:v libx264 -preset veryfast -profile:v baseline -g 10 -pix_fmt yuv420p \
    -c:a mp2 -b:a 64k -ac 1 -f mpegts "$out/preview.ts"
touch "$stamp"
