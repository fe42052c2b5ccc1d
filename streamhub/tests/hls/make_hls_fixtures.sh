#!/bin/sh
# Sources of the HLS and DASH tests: x264 with a key frame every 2 s, in a
# program stream with MPEG audio, a program stream with AAC (packed by the
# program given as $1, as FFmpeg's program-stream writer takes no AAC) and a
# transport stream with AAC, and the frames FFmpeg decodes of each. 32 s, so
# that a player's 20 s seldom cross the feeder's loop back to the start.
set -eu
make_ps_aac="$1"
out="$SUITE_FIXTURE_DIR/hls"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
cd "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
x264="-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 -bf 0"
$ff -f lavfi -i testsrc=size=160x120:rate=25:duration=32 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=32 \
    $x264 -c:a mp2 -b:a 128k -ac 2 -f vob src_ps.mpg
$ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=32 \
    -f lavfi -i sine=frequency=660:sample_rate=44100:duration=32 \
    $x264 -c:a aac -b:a 64k -ac 2 -f mpegts src_ts.ts
$ff -i src_ps.mpg -map 0:v -f framemd5 src_ps.md5
$ff -i src_ps.mpg -map 0:v -c copy -f h264 src_ps.h264
$ff -i src_ts.ts -map 0:v -f framemd5 src_ts.md5
$ff -f lavfi -i testsrc=size=160x120:rate=25:duration=32 $x264 -f h264 src_psaac.h264
$ff -f lavfi -i sine=frequency=550:sample_rate=32000:duration=32 -c:a aac -b:a 48k -ac 1 -f adts src_aac.adts
"$make_ps_aac" src_psaac.h264 src_aac.adts src_psaac.mpg
$ff -i src_psaac.mpg -map 0:v -f framemd5 src_psaac.md5
# Where each timed packet starts and its decode time: the feeder's pace.
for f in src_ps.mpg src_psaac.mpg src_ts.ts; do
    ffprobe -v error -show_entries packet=pos,dts_time -of csv=p=0 "$f" |
        awk -F, '$1 ~ /^[0-9.]+$/ && $2 ~ /^[0-9]+$/ { print $2, $1 }' | sort -n -k1 > "$f.pace"
done
touch "$stamp"
