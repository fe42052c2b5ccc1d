#!/usr/bin/env bash
# Speech for the G.729 tests: espeak-ng phrases at 8 kHz with pauses, over a
# steady pink background noise, so that an encoder with voice activity
# detection sends SID and untransmitted frames of audible comfort noise.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/g729"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

espeak-ng -v en -s 150 -w "$tmp/a.wav" "The quick brown fox jumps over the lazy dog."
espeak-ng -v en -s 170 -p 70 -w "$tmp/b.wav" "Seven silent cameras recorded the empty hall."
ff -i "$tmp/a.wav" -i "$tmp/b.wav" \
   -f lavfi -i "anullsrc=r=8000:cl=mono" \
   -f lavfi -i "anoisesrc=r=8000:a=0.03:c=pink:seed=7" \
   -filter_complex "[0]aresample=8000,volume=1.6[a];[1]aresample=8000[b];[2]atrim=0:1.2[p];[2]atrim=0:0.6[s];[a][p][b][s]concat=n=4:v=0:a=1[v];[v][3]amix=inputs=2:duration=first:normalize=0" \
   -ac 1 -ar 8000 -f s16le "$out/speech8k.pcm"
touch "$stamp"
