#!/bin/sh
# Sources of the Remuxlib tests: small x264 clips, plain program streams and
# transport streams that FFmpeg writes of them, AVI files; FFmpeg's own
# frames of each are what the output is checked against.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$SUITE_FIXTURE_DIR/remuxlib"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$here/../../../vidcore/tests/rtp/rtp_capture.py" ]; then
    exit 0
fi
cd "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
x264="-c:v libx264 -preset veryfast -pix_fmt yuv420p -sc_threshold 0"
src="testsrc=size=160x120:rate=25:duration=2"
# No B pictures, and B pictures (2, with pyramid off so decode order is simple).
$ff -f lavfi -i $src $x264 -g 12 -bf 0 -f h264 v.264
$ff -f lavfi -i $src $x264 -g 12 -bf 2 -x264-params b-pyramid=none:b-adapt=0 -f h264 vb.264
# Large pictures, so that access units need FU-A.
$ff -f lavfi -i testsrc=size=640x480:rate=25:duration=1 $x264 -g 10 -bf 0 -crf 10 -f h264 big.264
$ff -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 -c:a mp2 -b:a 128k a.mp2
$ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a aac -b:a 64k a.m4a
$ff -f lavfi -i sine=frequency=300:sample_rate=8000:duration=2 -ac 1 -f mulaw u.raw
$ff -f lavfi -i sine=frequency=500:sample_rate=8000:duration=2 -ac 1 -f alaw al.raw
$ff -f mulaw -ar 8000 -ac 1 -i u.raw -c copy u.wav
$ff -f alaw -ar 8000 -ac 1 -i al.raw -c copy al.wav
# Plain MPEG-2 program streams (FFmpeg writes no stream map; "-f mpeg" would
# be MPEG-1 systems) and transport streams.
$ff -framerate 25 -i v.264 -i a.mp2 -c copy -f vob ps_plain.mpg
$ff -f lavfi -i $src $x264 -g 12 -bf 2 -x264-params b-pyramid=none:b-adapt=0 -f vob ps_plain_b.mpg
$ff -framerate 25 -i v.264 -i a.m4a -c copy -f mpegts ts_aac.ts
$ff -f lavfi -i $src -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 $x264 -g 12 -bf 2 \
    -x264-params b-pyramid=none:b-adapt=0 -c:a mp2 -b:a 128k -f mpegts ts_mpa_b.ts
# MPEG-4 Part 2 (its configuration before every key frame, as FFmpeg writes it).
$ff -f lavfi -i $src -c:v mpeg4 -g 12 -bf 0 -q:v 5 -f mpegts ts_mp4v.ts
$ff -f lavfi -i $src -c:v mpeg4 -g 12 -bf 0 -q:v 5 -f vob ps_mp4v.mpg
# AVI: H.264 with mu-law, A-law or no audio.
$ff -framerate 25 -i v.264 -f mulaw -ar 8000 -ac 1 -i u.raw -c:v copy -c:a pcm_mulaw -f avi avi_u.avi
$ff -framerate 25 -i v.264 -f alaw -ar 8000 -ac 1 -i al.raw -c:v copy -c:a pcm_alaw -f avi avi_a.avi
$ff -framerate 25 -i v.264 -c:v copy -f avi avi_v.avi
# MPEG-4 Part 2 video with MPEG audio over RTP, as FFmpeg's RTP muxer sends
# them on loopback (the engine's capture tool records what arrives).
$ff -f lavfi -i testsrc=size=160x120:rate=25:duration=1.2 -c:v mpeg4 -g 10 -bf 0 -q:v 5 -f m4v v.m4v
python3 "$here/../../../vidcore/tests/rtp/rtp_capture.py" vm.rtp vm.sdp -- -re -framerate 25 -i v.m4v -re -i a.mp2 \
    -map 0:v -c copy -f rtp "rtp://127.0.0.1:{port0}" \
    -map 1:a -c copy -max_delay 0 -f rtp "rtp://127.0.0.1:{port1}"
# The video's reference in 90 kHz, as the checker reads times.
$ff -framerate 25 -i v.m4v -c copy -f mpegts v_m4v.ts
touch "$stamp"
