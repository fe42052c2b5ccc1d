#!/usr/bin/env bash
# Coded audio for the decoder tests, made by ffmpeg, with FFmpeg's own decodes
# beside them as oracles.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/audiodec"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }

# Every byte value once, for the G.711 laws.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)))' > "$out/bytes.bin"
ff -f alaw -ar 8000 -i "$out/bytes.bin" -f s16le "$out/bytes.alaw.pcm"
ff -f mulaw -ar 8000 -i "$out/bytes.bin" -f s16le "$out/bytes.ulaw.pcm"

# Speech-like source at 8 kHz: a gliding tone with noise, a pure tone (which the
# codec's tone detector locks on), a sudden burst that ends it, and silence.
# The noise has a fixed seed: the quality bounds are measured on this signal.
ff -f lavfi -i "aevalsrc=0.45*sin(2*PI*(300+400*t)*t)+0.05*(random(0)-0.5):s=8000:d=1" \
   -f lavfi -i "sine=frequency=1000:sample_rate=8000:duration=0.5" \
   -f lavfi -i "anoisesrc=r=8000:a=0.6:d=0.2:seed=7" \
   -f lavfi -i "anullsrc=r=8000:cl=mono" \
   -filter_complex "[3]atrim=0:0.2[s];[0][1][2][s]concat=n=4:v=0:a=1" \
   -ac 1 -ar 8000 -c:a pcm_s16le "$out/speech8k.wav"
ff -i "$out/speech8k.wav" -f s16le "$out/speech8k.pcm"
for kb in 16 24 32 40; do
  ff -i "$out/speech8k.wav" -c:a g726 -b:a ${kb}k -f g726 "$out/g726_${kb}.g726"
  bits=$((kb / 8))
  ff -f g726 -code_size $bits -sample_rate 8000 -i "$out/g726_${kb}.g726" -f s16le "$out/g726_${kb}.ffmpeg.pcm"
done

# MPEG audio: Layer III at three rates, Layer II mono and stereo.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=1" \
   -filter_complex "[0][1]amerge=inputs=2" -id3v2_version 0 -c:a libmp3lame -b:a 128k -write_xing 0 "$out/l3_44k_stereo.mp3"
ff -f lavfi -i "sine=frequency=500:sample_rate=16000:duration=1" -ac 2 -id3v2_version 0 -c:a libmp3lame -b:a 64k -write_xing 0 "$out/l3_16k_stereo.mp3"
ff -f lavfi -i "sine=frequency=300:sample_rate=8000:duration=1" -ac 1 -id3v2_version 0 -c:a libmp3lame -b:a 16k -write_xing 0 "$out/l3_8k_mono.mp3"
ff -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=1" -ac 1 -c:a mp2 -b:a 64k "$out/l2_48k_mono.mp2"
ff -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=1" -ac 2 -c:a mp2 -b:a 192k "$out/l2_44k_stereo.mp2"
for f in l3_44k_stereo.mp3 l3_16k_stereo.mp3 l3_8k_mono.mp3 l2_48k_mono.mp2 l2_44k_stereo.mp2; do
  ff -i "$out/$f" -f s16le "$out/$f.ffmpeg.pcm"
done
touch "$stamp"
