#!/bin/sh
# Sources for the wizard's pages, in one batched ffmpeg run: a CIF and a 1080p
# recording, and a minute of one still picture whose bit rate rounds to 0
# kbit/s, so that the page reckons it from the file's duration.
set -eu
here=$(dirname "$0")
out="$SUITE_FIXTURE_DIR/recaster_wizard"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
. "$here/../../../vidcore/tests/support/ffbatch.sh"
x264opts="-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
ffbatch_input -f lavfi "testsrc2=size=352x288:rate=10:duration=1[out0];sine=frequency=440:sample_rate=32000:duration=1[out1]"
ffbatch_output $x264opts -g 10 -c:a mp2 -b:a 64k -ac 1 -f mpegts "$out/cif.ts"
ffbatch_input -f lavfi "testsrc2=size=1920x1080:rate=2:duration=1[out0];sine=frequency=440:sample_rate=32000:duration=1[out1]"
ffbatch_output $x264opts -g 2 -c:a mp2 -b:a 64k -ac 1 -f mpegts "$out/hd.ts"
ffbatch_input -f lavfi "color=c=gray:size=64x64:rate=2:duration=60.5"
ffbatch_output $x264opts -g 1000 -f mpegts "$out/still60.ts"
ffbatch_run
touch "$stamp"
