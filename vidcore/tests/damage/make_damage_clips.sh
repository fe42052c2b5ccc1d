#!/bin/sh
# The undamaged recordings of the damaged-recordings table: 20 s of x264
# (B pictures, a key picture every 2 s) as FFmpeg's transport stream and
# program stream (with the stream map a recorder writes, added after), and
# the elementary stream the test wraps into the maker's groups.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$SUITE_FIXTURE_DIR/damage"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
$ff -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 500 -pix_fmt yuv420p -c:v libx264 -threads 1 -g 50 \
    -x264-params "scenecut=0:bframes=2:b-pyramid=0:b-adapt=0" -f mpegts "$out/clip.ts"
$ff -i "$out/clip.ts" -c copy -f h264 "$out/clip.264"
$ff -i "$out/clip.ts" -c copy -f vob "$out/clip.vob"
python3 "$here/../bpic/add_ps_map.py" "$out/clip.vob" "$out/clip.ps"
rm -f "$out/clip.vob"
touch "$stamp"
