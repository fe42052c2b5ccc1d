#!/usr/bin/env bash
# Speech for the G.723.1 tests: an espeak-ng phrase at 8 kHz with a pause of
# quiet pink noise, coded at 6.3 kbit/s by FFmpeg's g723_1 encoder.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/g7231"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

espeak-ng -v en -s 160 -w "$tmp/a.wav" "Seven silent cameras recorded the empty hall."
ff -i "$tmp/a.wav" -f lavfi -i "anoisesrc=r=8000:a=0.02:c=pink:seed=3" \
   -filter_complex "[0]aresample=8000,volume=1.5[a];[1]atrim=0:0.5[p];[a][p]concat=n=2:v=0:a=1[v];[1][v]amix=inputs=2:duration=shortest:normalize=0,atrim=0:2.4" \
   -ac 1 -ar 8000 -f s16le "$out/speech8k.pcm"
ff -f s16le -ar 8000 -ac 1 -i "$out/speech8k.pcm" -c:a g723_1 -b:a 6300 -f g723_1 "$out/speech63.tco"
touch "$stamp"
