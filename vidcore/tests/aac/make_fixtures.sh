#!/usr/bin/env bash
# ADTS streams made by FFmpeg's AAC encoder, with FFmpeg's own floating-point
# decodes beside them as oracles.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/aac"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }

# Music-like source: two tones and a little noise, with clicks every 0.25 s so
# the encoder switches to short windows around them. The sources, the encodes and
# the decodes each run as one ffmpeg (a process start costs more than the work).
src_in=()
src_graph=
src_out=()
src_n=0
src() { # rate channels seconds
  local r=$1 c=$2 d=$3 a=$((src_n * 2)) b=$((src_n * 2 + 1))
  src_in+=(-f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*(1200+300*${c}-300)*t)+0.02*(random(0)-0.5)+if(lt(mod(t\,0.25)\,0.004)\,0.8*sin(2*PI*3000*t)\,0):s=$r:d=$d"
           -f lavfi -i "aevalsrc=0.25*sin(2*PI*660*t)+0.2*sin(2*PI*150*t)+0.02*(random(1)-0.5)+if(lt(mod(t+0.1\,0.25)\,0.004)\,0.8*sin(2*PI*2500*t)\,0):s=$r:d=$d")
  src_graph="${src_graph:+$src_graph;}[$a][$b]amerge=inputs=2,pan=$( [ "$c" = 1 ] && echo 'mono|c0=c0' || echo 'stereo|c0=c0|c1=c1')[s$src_n]"
  src_out+=(-map "[s$src_n]" -c:a pcm_s16le "$out/src_${r}_${c}.wav")
  src_n=$((src_n + 1))
}

enc_n=0
enc_in=()
enc_out=()
dec_in=()
dec_out=()
declare -A have_src
enc() { # name rate channels bitrate extra-options...
  local name=$1 r=$2 c=$3 b=$4
  shift 4
  if [ -z "${have_src[${r}_${c}]:-}" ]; then src "$r" "$c" 0.6; have_src[${r}_${c}]=1; fi
  enc_in+=(-i "$out/src_${r}_${c}.wav")
  enc_out+=(-map "$enc_n:a" -c:a aac -b:a "$b" "$@" -f adts "$out/$name.aac")
  dec_in+=(-c:a aac -i "$out/$name.aac")
  dec_out+=(-map "$enc_n:a" -f s16le "$out/$name.ffmpeg.pcm")
  enc_n=$((enc_n + 1))
}

# Sample comparison: PNS off.
enc mono8k 8000 1 24k -aac_pns 0
enc mono16k 16000 1 32k -aac_pns 0
enc mono32k 32000 1 48k -aac_pns 0
enc mono44k 44100 1 64k -aac_pns 0
enc mono48k 48000 1 64k -aac_pns 0
enc stereo8k 8000 2 32k -aac_pns 0
enc mono96k 96000 1 96k -aac_pns 0
enc stereo64k 64000 2 128k -aac_pns 0
enc mono22k 22050 1 32k -aac_pns 0
enc mono11k 11025 1 24k -aac_pns 0
enc stereo16k 16000 2 48k -aac_pns 0
enc stereo32k 32000 2 96k -aac_pns 0
enc stereo44k 44100 2 128k -aac_pns 0
enc stereo48k 48000 2 128k -aac_pns 0
enc stereo44k_plain 44100 2 128k -aac_pns 0 -aac_ms 0 -aac_is 0 -aac_tns 0
enc stereo44k_ms 44100 2 128k -aac_pns 0 -aac_ms 1 -aac_is 0 -aac_tns 0
enc stereo44k_is 44100 2 48k -aac_pns 0 -aac_ms 0 -aac_is 1 -aac_tns 0
enc stereo44k_tns 44100 2 128k -aac_pns 0 -aac_ms 0 -aac_is 0 -aac_tns 1
# Noise substitution on: compared by band energy.
ff "${src_in[@]}" -f lavfi -i "anoisesrc=r=44100:a=0.3:c=pink:d=0.6:seed=11" \
   -filter_complex "$src_graph" "${src_out[@]}" \
   -map "$((src_n * 2)):a" -ac 2 -c:a pcm_s16le "$out/noise.wav"
ff "${enc_in[@]}" -i "$out/noise.wav" "${enc_out[@]}" \
   -map "$enc_n:a" -c:a aac -b:a 96k -cutoff 18000 -aac_pns 1 -f adts "$out/pns.aac"
ff "${dec_in[@]}" -c:a aac -i "$out/pns.aac" "${dec_out[@]}" \
   -map "$enc_n:a" -f s16le "$out/pns.ffmpeg.pcm"
touch "$stamp"
