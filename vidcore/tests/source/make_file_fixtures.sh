#!/bin/sh
# Containers made by FFmpeg for the stream-type probe and the file manager: a
# transport stream (H.264 and MPEG audio), one with a second video entry
# (MPEG-2 after H.264), and an MP4 (H.264 and AAC).
set -eu
out="$SUITE_FIXTURE_DIR/filesource"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
src="-f lavfi -i testsrc=size=96x64:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
# shellcheck disable=SC2086
$ff $src -t 1 -map 0:v -map 1:a -c:v libx264 -c:a mp2 -f mpegts "$out/clip.ts"
# shellcheck disable=SC2086
$ff $src -t 1 -map 0:v -map 0:v -map 1:a -c:v:0 libx264 -c:v:1 mpeg2video -c:a mp2 -f mpegts "$out/two_video.ts"
# shellcheck disable=SC2086
$ff $src -t 1 -map 0:v -map 1:a -c:v libx264 -c:a aac -f mp4 "$out/clip.mp4"
ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$out/clip.ts" > "$out/clip_ts_codecs.csv"
touch "$stamp"
