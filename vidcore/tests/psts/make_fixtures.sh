#!/bin/sh
# Program and transport streams from FFmpeg, with FFmpeg's own view of them
# as the oracle: the packets of each stream (stream, pts, dts, size, position, flags), the
# picture types by presentation time stamp, and each stream's packets copied out
# back to back.
set -eu
out="$SUITE_FIXTURE_DIR/psts"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error"
video="-f lavfi -i testsrc=size=96x64:rate=25"
audio="-f lavfi -i sine=frequency=440:sample_rate=32000"

packets() {
    ffprobe -v error -show_packets -show_entries packet=stream_index,pts,dts,size,pos,flags -of csv=p=0 "$1" \
        | grep -E '^[0-9]+,' > "$2"
}
types() {
    ffprobe -v error -select_streams v -show_frames -show_entries frame=pts,pict_type -of csv=p=0 "$1" \
        | grep -E '^-?[0-9]+,' > "$2"
}

# H.264 without B pictures and MPEG audio, one audio frame per PES.
$ff $video $audio -t 1 -c:v libx264 -bf 0 -g 10 -pix_fmt yuv420p -c:a mp2 -b:a 64k \
    -pes_payload_size 0 -f mpegts -y "$out/h264.ts"
packets "$out/h264.ts" "$out/h264_ts_packets.csv"
types "$out/h264.ts" "$out/h264_ts_types.csv"
$ff -i "$out/h264.ts" -map 0:v -c copy -f h264 -y "$out/h264_ts_video.es"
$ff -i "$out/h264.ts" -map 0:a -c copy -f mp2 -y "$out/h264_ts_audio.es"

# The same with the muxer's default PES size: several audio frames per PES.
$ff $video $audio -t 1 -c:v libx264 -bf 0 -g 10 -pix_fmt yuv420p -c:a mp2 -b:a 64k -f mpegts -y "$out/h264_default.ts"
packets "$out/h264_default.ts" "$out/h264_default_packets.csv"
$ff -i "$out/h264_default.ts" -map 0:v -c copy -f h264 -y "$out/h264_default_video.es"
$ff -i "$out/h264_default.ts" -map 0:a -c copy -f mp2 -y "$out/h264_default_audio.es"

# MPEG-2 video with B pictures.
$ff $video -t 1 -c:v mpeg2video -bf 2 -g 12 -q:v 4 -f mpegts -y "$out/mpeg2.ts"
packets "$out/mpeg2.ts" "$out/mpeg2_ts_packets.csv"
types "$out/mpeg2.ts" "$out/mpeg2_ts_types.csv"
$ff -i "$out/mpeg2.ts" -map 0:v -c copy -f mpeg2video -y "$out/mpeg2_ts_video.es"

# A DVD program stream: FFmpeg writes no program stream map.
$ff $video $audio -t 1 -c:v mpeg2video -c:a mp2 -f vob -y "$out/mpeg2.vob"

# An H.264 clip with two B pictures per P (no pyramid) for the test writer.
$ff $video -frames:v 26 -pix_fmt yuv420p -f yuv4mpegpipe -y "$out/in.y4m"
x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 12 --min-keyint 12 \
    --no-scenecut --threads 1 -o "$out/bframes.264" "$out/in.y4m" 2>/dev/null
rm -f "$out/in.y4m"
ffprobe -v error -show_packets -show_entries packet=size,flags -of csv=p=0 "$out/bframes.264" \
    | grep -E '^[0-9]+,' > "$out/bframes_packets.csv"

# H.264 coded as fields.
$ff $video -frames:v 2 -c:v libx264 -x264opts interlaced=1 -pix_fmt yuv420p -f h264 -y "$out/fields.264"

# An MPEG-4 Part 2 clip and G.711 A-law samples.
$ff $video -frames:v 3 -c:v mpeg4 -f m4v -y "$out/clip.m4v"
$ff $audio -t 0.4 -c:a pcm_alaw -f alaw -y "$out/g711a.raw"
touch "$stamp"
