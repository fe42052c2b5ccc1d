#!/bin/sh
# The benchmark's stream: 10 s of 1280x720 at 25 fps, x264 at 4 Mbit/s, no
# B-frames, an access unit delimiter before every picture. Noise keeps the
# encoder at its rate.
set -eu
out=$1
mkdir -p "$(dirname "$out")"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=1280x720:rate=25,noise=alls=10:allf=t" -t 10 \
    -c:v libx264 -preset veryfast -b:v 4M -maxrate 4M -bufsize 2M -g 50 -bf 0 \
    -x264-params aud=1:scenecut=0 -pix_fmt yuv420p -f h264 "$out.part"
mv "$out.part" "$out"
