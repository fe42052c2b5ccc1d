#!/usr/bin/env bash
# Input for the AMR-NB tests. speech8k: a gliding tone with noise, then
# silence long enough for the reference encoder's DTX to send SID frames.
# mixed8k: the same, then a clipping burst (saturation paths) and quiet noise
# (background-noise detection, comfort noise from noise, long enough for DTX).
set -euo pipefail
out="$SUITE_FIXTURE_DIR/amrnb"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ffmpeg -v error -y -f lavfi -i "aevalsrc=0.4*sin(2*PI*(250+300*t)*t)+0.05*(random(0)-0.5):s=8000:d=0.6" \
  -f lavfi -i "anullsrc=r=8000:cl=mono" \
  -filter_complex "[1]atrim=0:1.0[s];[0][s]concat=n=2:v=0:a=1" \
  -ac 1 -ar 8000 -f s16le "$out/speech8k.pcm"
ffmpeg -v error -y -f lavfi -i "aevalsrc='if(lt(t,0.6), 0.4*sin(2*PI*(250+300*t)*t)+0.05*(random(0)-0.5), if(lt(t,2.2), 0, if(lt(t,2.6), 1.6*sin(2*PI*(180+700*t)*t)+0.6*(random(0)-0.5), 0.01*(random(0)-0.5))))':s=8000:d=5.0" \
  -ac 1 -ar 8000 -f s16le "$out/mixed8k.pcm"
touch "$stamp"
