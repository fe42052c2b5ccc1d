#!/bin/sh
# Recordings for the main window's preview: ten minutes (and half a second, so
# that the engine's whole seconds come out at 600) of tiny pictures, one of a
# little over half a second, a raw H.264 stream without time stamps, and a
# recording cut off in the middle.
set -eu
here=$(dirname "$0")
out="$SUITE_FIXTURE_DIR/recaster_window"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
. "$here/../../../vidcore/tests/support/ffbatch.sh"
x264opts="-c:v libx264 -preset veryfast -profile:v baseline -pix_fmt yuv420p"
ffbatch_input -f lavfi "testsrc2=size=160x120:rate=5:duration=600.5"
ffbatch_output $x264opts -g 10 -f mpegts "$out/ten.ts"
ffbatch_input -f lavfi "testsrc2=size=160x120:rate=25:duration=0.6"
ffbatch_output $x264opts -g 5 -f mpegts "$out/short.ts"
ffbatch_output $x264opts -g 5 -f h264 "$out/untimed.264"
ffbatch_input -f lavfi "testsrc2=size=160x120:rate=25:duration=4[out0];sine=frequency=440:sample_rate=16000:duration=4[out1]"
ffbatch_output $x264opts -g 25 -c:a aac -b:a 32k -ac 1 -f mpegts "$out/whole.ts"
ffbatch_run
# The first half of a recording, cut in the middle of a packet.
size=$(stat -c %s "$out/whole.ts")
head -c $((size / 2 + 77)) "$out/whole.ts" > "$out/truncated.ts"
touch "$stamp"
