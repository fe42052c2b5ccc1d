#!/usr/bin/env bash
# A ceiling camera's fisheye clip: an equirectangular scene of vertical lines
# (meridians every 30 degrees) with one bright disc, turned into a 256 x 256
# equidistant fisheye looking straight down by FFmpeg's v360 filter, coded by
# x264 in CAVLC without the loop filter and put in a transport stream; with
# FFmpeg's decode of its first picture (luma) for the reference.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/fisheye"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
mkdir -p "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
# Longitude 0..360 across 720 pixels, latitude -90..90 down 360 rows. The disc
# sits at longitude 60, latitude -40 (40 degrees below the horizon).
ff -f lavfi -i "nullsrc=s=720x360:r=25,format=yuv420p,geq=lum='if(lt(hypot(X-120,Y-260),14),250,if(lt(mod(X,60),3),200,40))':cb=128:cr=128" \
   -vf "v360=input=e:output=fisheye:pitch=-90:h_fov=180:v_fov=180:w=256:h=256:interp=cubic" \
   -frames:v 10 -c:v libx264 -x264-params cabac=0:no-deblock=1:bframes=0:keyint=5:threads=1 \
   -pix_fmt yuv420p -f mpegts "$out/ceiling.ts"
ff -i "$out/ceiling.ts" -frames:v 1 -pix_fmt gray -f rawvideo "$out/ceiling_first.gray"
touch "$stamp"
