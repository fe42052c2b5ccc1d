#!/usr/bin/env bash
# Sound for the speech-codec tests: espeak-ng speech at 16 and 8 kHz, a tone
# sweep across the wideband codec's band, G.726 streams made by ffmpeg with
# FFmpeg's own decodes beside them, and the speech as a device's MP2 and AAC.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/speechcodec"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

espeak-ng -v en -s 160 -w "$tmp/a.wav" "Seven silent cameras recorded the empty hall."
espeak-ng -v en -s 150 -p 70 -w "$tmp/b.wav" "Open the gate at nine."
for rate in 16000 8000; do
  ff -i "$tmp/a.wav" -i "$tmp/b.wav" -f lavfi -i "anullsrc=r=$rate:cl=mono" \
     -filter_complex "[0]aresample=$rate[a];[1]aresample=$rate[b];[2]atrim=0:0.3[s];[a][s][b]concat=n=3:v=0:a=1" \
     -ac 1 -ar $rate -f s16le "$out/speech$((rate / 1000))k.pcm"
done
# 100 Hz to 6500 Hz in two seconds at half scale.
ff -f lavfi -i "aevalsrc=0.5*sin(2*PI*(100*t+1600*t*t)):s=16000:d=2" -ac 1 -f s16le "$out/sweep16k.pcm"

for kb in 24 32 40; do
  ff -f s16le -ar 8000 -ac 1 -i "$out/speech8k.pcm" -c:a g726 -b:a ${kb}k -f g726 "$out/g726_${kb}.g726"
  ff -f g726 -code_size $((kb / 8)) -sample_rate 8000 -i "$out/g726_${kb}.g726" -f s16le "$out/g726_${kb}.ffmpeg.pcm"
done
# The little-endian packing: the first code word in the low bits of a byte.
ff -f s16le -ar 8000 -ac 1 -i "$out/speech8k.pcm" -c:a g726le -b:a 32k -f g726le "$out/g726le_32.g726"
ff -f g726le -code_size 4 -sample_rate 8000 -i "$out/g726le_32.g726" -f s16le "$out/g726le_32.ffmpeg.pcm"
# What a device sends as MPEG-2 audio (16 kHz mono, 64 kbit/s, 576-byte
# frames) and as AAC-LC in ADTS at 32 and 16 kHz.
ff -f s16le -ar 16000 -ac 1 -i "$out/speech16k.pcm" -c:a mp2 -b:a 64k -f mp2 "$out/speech16k.mp2"
ff -f s16le -ar 16000 -ac 1 -i "$out/speech16k.pcm" -ar 32000 -c:a aac -b:a 48k -f adts "$out/speech32k.aac"
ff -f s16le -ar 16000 -ac 1 -i "$out/speech16k.pcm" -c:a aac -b:a 32k -f adts "$out/speech16k.aac"
touch "$stamp"
