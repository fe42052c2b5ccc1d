#!/bin/sh
# Fixtures of the RTP tests: small clips, the RTP that ffmpeg sends of them
# on loopback with its session descriptions, the packets ffprobe reads from
# the clips, and JPEG pictures made by cjpeg with their djpeg decodes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$SUITE_FIXTURE_DIR/rtp"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$here/rtp_capture.py" ] && \
   [ "$stamp" -nt "$here/ffprobe_packets.py" ]; then
    exit 0
fi
cd "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
$ff -f lavfi -i testsrc=size=160x120:rate=25:duration=1.2 -c:v libx264 -preset veryfast -g 10 -sc_threshold 0 -bf 0 \
    -pix_fmt yuv420p -f h264 v.264
$ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac -b:a 64k a.m4a
$ff -f lavfi -i sine=frequency=300:sample_rate=8000:duration=1 -ac 1 -c:a pcm_mulaw u.wav
$ff -f lavfi -i sine=frequency=500:sample_rate=8000:duration=1 -ac 1 -c:a pcm_alaw al.wav
$ff -f lavfi -i sine=frequency=700:sample_rate=48000:duration=1 -ac 2 -c:a mp2 -b:a 128k m.mp2

# The three captures run at once, each in real time (-re).
python3 "$here/rtp_capture.py" va.rtp va.sdp -- -re -framerate 25 -i v.264 -re -i a.m4a \
    -map 0:v -c copy -f rtp "rtp://127.0.0.1:{port0}" \
    -map 1:a -c copy -max_delay 0 -f rtp "rtp://127.0.0.1:{port1}" &
p1=$!
python3 "$here/rtp_capture.py" u.rtp u.sdp -- -re -i u.wav -c copy -f rtp "rtp://127.0.0.1:{port0}" &
p2=$!
python3 "$here/rtp_capture.py" al.rtp al.sdp -- -re -i al.wav -c copy -f rtp "rtp://127.0.0.1:{port0}" &
p3=$!
python3 "$here/rtp_capture.py" m.rtp m.sdp -- -re -i m.mp2 -c copy -f rtp "rtp://127.0.0.1:{port0}" &
p4=$!
# One MPEG audio frame a packet, as cameras send it.
python3 "$here/rtp_capture.py" m1.rtp m1.sdp -- -re -i m.mp2 -c copy -packetsize 412 -f rtp "rtp://127.0.0.1:{port0}" &
p5=$!
wait $p1
wait $p2
wait $p3
wait $p4
wait $p5

for f in v.264 a.m4a u.wav al.wav m.mp2; do
    python3 "$here/ffprobe_packets.py" "$f" "$f.pkts"
done
# FFmpeg's decode of the G.711 clips.
$ff -i u.wav -f s16le -c:a pcm_s16le u.pcm
$ff -i al.wav -f s16le -c:a pcm_s16le al.pcm

# JPEG: 4:2:0 at several qualities, 4:2:2 once; their decodes as references.
$ff -f lavfi -i testsrc=size=96x64 -frames:v 1 pic.ppm
for q in 1 25 50 75 99; do
    cjpeg -baseline -quality $q -sample 2x2 -outfile "j420_q$q.jpg" pic.ppm
    djpeg -outfile "j420_q$q.ppm" "j420_q$q.jpg"
done
cjpeg -baseline -quality 60 -sample 2x1 -outfile j422_q60.jpg pic.ppm
djpeg -outfile j422_q60.ppm j422_q60.jpg
touch "$stamp"
