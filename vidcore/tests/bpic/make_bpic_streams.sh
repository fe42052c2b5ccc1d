#!/bin/sh
# H.264 with B pictures over a table of x264 settings, each as a transport
# stream written by FFmpeg with, as the oracle, FFmpeg's decode of it (raw
# yuv420p in display order), its video copied out as an elementary stream,
# and its packets' time stamps; and the RTP FFmpeg sends of two of them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$SUITE_FIXTURE_DIR/bpic"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error"
# Two seconds with motion in every part of the picture.
src="-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 50 -pix_fmt yuv420p"

oracle() {  # name
    $ff -threads 1 -i "$out/$1.ts" -f rawvideo -pix_fmt yuv420p -y "$out/$1.yuv"
    ffprobe -v error -select_streams v -show_packets -show_entries packet=pts,dts -of csv=p=0 "$out/$1.ts" \
        | grep -E '^-?[0-9]+' > "$out/$1.pts"
}
h264() {  # name x264-params
    $ff $src -c:v libx264 -threads 1 -g 25 -x264-params "scenecut=0:$2" -f mpegts -y "$out/$1.ts"
    $ff -i "$out/$1.ts" -c copy -f h264 -y "$out/$1.264"
    oracle "$1"
}
h264 b0 "bframes=0:ref=1"
h264 b1 "bframes=1:b-pyramid=0:ref=1:weightp=0:cabac=0:b-adapt=0"
h264 b2 "bframes=2:b-pyramid=0:ref=2:weightp=1:cabac=0:b-adapt=0"
h264 b3 "bframes=3:b-pyramid=2:ref=4:weightp=2:b-adapt=0"
h264 defaults "threads=1"
h264 cqm "bframes=2:b-pyramid=1:ref=3:8x8dct=1:cqm=jvt:weightp=2"

# FFmpeg's program stream of large pictures (1280 x 720, key pictures over
# 64 KB): its packs of 2 KB cut every picture over many PES packets, and a
# PES packet begins with the end of the picture before the one its time
# stamp is for. FFmpeg writes no stream map; the script adds one.
$ff -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 12 -pix_fmt yuv420p -c:v libx264 -threads 1 -g 6 -bf 2 \
    -qp 2 -f vob -y "$out/vob.vob"
python3 "$here/add_ps_map.py" "$out/vob.vob" "$out/vob.mpg"
$ff -threads 1 -i "$out/vob.vob" -f rawvideo -pix_fmt yuv420p -y "$out/vob.yuv"

# And of small pictures: a PES of 2 KB holds several access units, one time
# stamp for the first that starts in it. With x264's defaults (B pyramid),
# without B pictures, and with MPEG audio, whose packs come between the
# packets of a picture.
for name in defaults b0; do
    $ff -i "$out/$name.ts" -c copy -f vob -y "$out/vob-$name.vob"
    python3 "$here/add_ps_map.py" "$out/vob-$name.vob" "$out/vob-$name.mpg"
done
$ff -i "$out/defaults.ts" -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -map 0:v -map 1:a -c:v copy \
    -c:a mp2 -f vob -y "$out/vob-sound.vob"
python3 "$here/add_ps_map.py" "$out/vob-sound.vob" "$out/vob-sound.mpg"

# Four seconds with a key frame every 20 pictures, for steps across many.
$ff -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 100 -pix_fmt yuv420p -c:v libx264 -threads 1 -g 20 \
    -x264-params "scenecut=0:threads=1" -f mpegts -y "$out/long.ts"
$ff -i "$out/long.ts" -c copy -f h264 -y "$out/long.264"
oracle long

# MPEG-4 Part 2 with two B pictures; the oracle decodes with the IDCT the
# engine's decoder is exact with.
$ff $src -c:v mpeg4 -threads 1 -g 25 -bf 2 -qscale:v 4 -f mpegts -y "$out/mpeg4.ts"
$ff -threads 1 -idct xvid -i "$out/mpeg4.ts" -f rawvideo -pix_fmt yuv420p -y "$out/mpeg4.yuv"

# The same with closed groups, as an elementary stream: the kind a recorder
# writes into the maker's group stream (no B picture there is coded before
# the key frame it is shown after).
$ff $src -c:v mpeg4 -threads 1 -g 25 -bf 2 -flags +cgop -sc_threshold 1000000000 -qscale:v 4 -f m4v -y "$out/mpeg4cg.m4v"
$ff -threads 1 -idct xvid -i "$out/mpeg4cg.m4v" -f rawvideo -pix_fmt yuv420p -y "$out/mpeg4cg.yuv"

# MPEG-2 with two B pictures likewise.
$ff $src -c:v mpeg2video -threads 1 -g 25 -bf 2 -q:v 4 -f mpegts -y "$out/mpeg2.ts"
$ff -threads 1 -idct xvid -flags +bitexact -i "$out/mpeg2.ts" -f rawvideo -pix_fmt yuv420p -y "$out/mpeg2.yuv"

$ff $src -c:v mpeg2video -threads 1 -g 25 -bf 2 -flags +cgop -sc_threshold 1000000000 -q:v 4 -f mpeg2video \
    -y "$out/mpeg2cg.m2v"
$ff -threads 1 -idct xvid -flags +bitexact -i "$out/mpeg2cg.m2v" -f rawvideo -pix_fmt yuv420p -y "$out/mpeg2cg.yuv"

# The RTP that FFmpeg sends of two of them on loopback (4-byte length, packet).
for name in b2 defaults mpeg4; do
    python3 "$here/../rtp/rtp_capture.py" "$out/$name.rtp" "$out/$name.sdp" -- -re -i "$out/$name.ts" \
        -map 0:v -c copy -f rtp "rtp://127.0.0.1:{port0}" &
done
wait
touch "$stamp"
