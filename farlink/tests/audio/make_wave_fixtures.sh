#!/usr/bin/env bash
# WAVE files for the audio transfer tests, written by FFmpeg: a tone in three
# sample formats, channel counts and rates.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/audio_wave"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }
tone() { echo "sine=frequency=440:sample_rate=$1:duration=$2"; }
ff -f lavfi -i "$(tone 8000 1.3)" -ac 2 -c:a pcm_s16le -bitexact -map_metadata -1 "$out/s16_2ch_8000.wav"
ff -f lavfi -i "$(tone 16000 0.4)" -ac 1 -c:a pcm_s24le -bitexact -map_metadata -1 "$out/s24_1ch_16000.wav"
ff -f lavfi -i "$(tone 11025 0.2)" -ac 1 -c:a pcm_u8 -bitexact -map_metadata -1 "$out/u8_1ch_11025.wav"
touch "$stamp"
