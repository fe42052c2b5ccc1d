#!/usr/bin/env bash
# Fisheye recordings for the fisheye benchmark: FFmpeg's moving test picture
# as an equirectangular scene, turned into 1024 x 1024 and 2048 x 2048
# equidistant fisheye pictures looking straight down by v360, 10 s at 25
# pictures a second, x264 in a transport stream. Usage: $0 DIR
set -euo pipefail
out="$1"
mkdir -p "$out"
for side in 1024 2048; do
  f="$out/fisheye_$side.ts"
  [ -s "$f" ] && continue
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=2880x1440:r=25" \
    -vf "v360=input=e:output=fisheye:pitch=-90:h_fov=180:v_fov=180:w=$side:h=$side,format=yuv420p" \
    -frames:v 250 -c:v libx264 -preset veryfast -x264-params keyint=50:bframes=0 \
    -pix_fmt yuv420p -f mpegts "$f.tmp"
  mv "$f.tmp" "$f"
done
