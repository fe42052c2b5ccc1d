#!/usr/bin/env bash
# A fisheye recording for the panorama player's tests: FFmpeg's test picture
# as an equirectangular scene, turned into a 256 x 256 equidistant fisheye
# looking straight down by the v360 filter, coded by x264 (CAVLC, no loop
# filter) into a transport stream of 15 pictures.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/sweepview"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
mkdir -p "$out"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=720x360:r=25" \
  -vf "v360=input=e:output=fisheye:pitch=-90:h_fov=180:v_fov=180:w=256:h=256,format=yuv420p" \
  -frames:v 15 -c:v libx264 -x264-params cabac=0:no-deblock=1:bframes=0:keyint=5:threads=1 \
  -pix_fmt yuv420p -f mpegts "$out/fisheye.ts"
touch "$stamp"
