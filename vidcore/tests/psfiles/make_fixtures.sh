#!/bin/sh
# Transport-stream recordings from FFmpeg with FFmpeg's view of them: the
# video packets (pts, position, flags) and the number of decoded pictures.
set -eu
out="$SUITE_FIXTURE_DIR/psfiles"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error"
video="-f lavfi -i testsrc=size=96x64:rate=25"
audio="-f lavfi -i sine=frequency=440:sample_rate=32000"

describe() {
    ffprobe -v error -select_streams v -show_packets -show_entries packet=pts,pos,flags -of csv=p=0 "$1" \
        | grep -E '^[0-9]+,' > "$2_video.csv"
    ffprobe -v error -show_packets -show_entries packet=pos -of csv=p=0 "$1" | grep -E '^[0-9]+' > "$2_pos.csv"
    ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1" \
        > "$2_count.txt"
}

# H.264 with x264's default B pictures, a key frame every 12, MPEG audio.
$ff $video $audio -t 3 -c:v libx264 -g 12 -pix_fmt yuv420p -c:a mp2 -b:a 64k -f mpegts -y "$out/h264.ts"
describe "$out/h264.ts" "$out/h264"

# The same without B pictures, in the CAVLC form without deblocking that our
# decoder plays.
$ff $video $audio -t 3 -c:v libx264 -bf 0 -g 12 -x264-params cabac=0:no-deblock=1 -pix_fmt yuv420p -c:a mp2 -b:a 64k \
    -f mpegts -y "$out/h264_cavlc.ts"
describe "$out/h264_cavlc.ts" "$out/h264_cavlc"

# The same video without B pictures, in the CAVLC form our decoder plays, and
# MPEG audio (288-byte frames), as elementary streams for the program-stream
# recordings the tests pack.
$ff $video -t 2 -c:v libx264 -bf 0 -g 10 -x264-params cabac=0:no-deblock=1 -pix_fmt yuv420p -f h264 -y "$out/ps.264"
$ff $audio -t 2 -ac 1 -c:a mp2 -b:a 64k -f mp2 -y "$out/ps.mp2"
ffprobe -v error -show_packets -show_entries packet=size,flags -of csv=p=0 "$out/ps.264" \
    | grep -E '^[0-9]+,' > "$out/ps_packets.csv"
touch "$stamp"
