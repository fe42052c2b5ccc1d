#!/usr/bin/env bash
# YV12 test frames (FFmpeg writes I420: its planes are reordered to Y, V, U here)
# and FFmpeg's own RGB conversion of the smooth one.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/glaze"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }
ff -f lavfi -i testsrc2=s=176x144 -frames:v 1 -pix_fmt yuv420p -f rawvideo "$out/testsrc2.i420"
# A smooth picture (made from expressions, so the same on every run).
ff -f lavfi -i "nullsrc=s=176x144,format=yuv420p,geq=lum='30+X/1.5+Y/2':cb='90+Y/2':cr='170-X/3'" \
   -frames:v 1 -pix_fmt yuv420p -f rawvideo "$out/gradients.i420"
ff -f rawvideo -pix_fmt yuv420p -s 176x144 -i "$out/gradients.i420" -pix_fmt bgra \
   -sws_flags +accurate_rnd+bitexact -f rawvideo "$out/gradients.bgra"
# FFmpeg's exact conversion with each chroma sample over its 2x2 block of
# pixels, as the renderer's back-ends sample chroma.
for f in testsrc2 gradients; do
  ff -f rawvideo -pix_fmt yuv420p -s 176x144 -i "$out/$f.i420" -pix_fmt rgb24 \
     -sws_flags neighbor+full_chroma_int+accurate_rnd+bitexact -f rawvideo "$out/$f.rgb24"
done
touch "$stamp"
