#!/bin/sh
# FFmpeg's decode of the cif stream with its loop filter skipped on some
# slices: on every non-I slice, and on B slices only. The oracles of pictures
# whose filter mode turns deblocking off.
set -eu
out="$SUITE_FIXTURE_DIR/orv264"
src="$out/cif.264"
stamp="$out/.unfiltered-done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$src" ]; then
    exit 0
fi
for skip in nointra bidir; do
    ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -skip_loop_filter "$skip" -i "$src" \
        -f rawvideo -pix_fmt yuv420p -y "$out/cif-skip-$skip.yuv"
done
touch "$stamp"
