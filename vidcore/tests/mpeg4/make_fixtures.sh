#!/usr/bin/env bash
# MPEG-4 Part 2 elementary streams from FFmpeg's encoder, each with FFmpeg's
# own decode (xvid inverse DCT, bit-exact mode) beside it as the oracle.
set -euo pipefail
out="$SUITE_FIXTURE_DIR/mpeg4"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then exit 0; fi
ff() { ffmpeg -v error -y "$@"; }

# FFmpeg's decode of a stream; extra options go to the decoder.
reference() {
  local in=$1 yuv=$2
  shift 2
  ff -threads 1 -idct xvid "$@" -i "$in" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$yuv"
}

# name size frames encoder-options...
# With MPEG quantisation FFmpeg's bit-exact mode adds mismatch control to
# intra blocks, which this decoder (like the standard) leaves out; those
# streams are compared with the ordinary decode and keep the bit-exact one
# beside it as "<name>.bitexact.yuv".
make() {
  local name=$1 size=$2 frames=$3
  shift 3
  ff -f lavfi -i "testsrc2=s=$size:r=25" -frames:v "$frames" -threads 1 -c:v mpeg4 "$@" -f m4v "$out/$name.m4v"
  case " $* " in
    *" -mpeg_quant 1 "*)
      reference "$out/$name.m4v" "$out/$name.yuv"
      reference "$out/$name.m4v" "$out/$name.bitexact.yuv" -flags +bitexact ;;
    *) reference "$out/$name.m4v" "$out/$name.yuv" -flags +bitexact ;;
  esac
}

matrix="8,20,22,26,27,29,30,33,20,22,24,27,29,31,34,36,22,24,26,28,30,33,35,38,26,27,29,30,33,35,38,41,27,29,30,33,35,38,41,45,29,31,33,35,38,41,45,50,30,34,35,38,41,45,50,56,33,36,38,41,45,50,56,64"
inter="16,18,20,22,24,26,28,30,18,20,22,24,26,28,30,32,20,22,24,26,28,30,32,34,22,24,26,28,30,32,34,36,24,26,28,30,32,34,36,38,26,28,30,32,34,36,38,40,28,30,32,34,36,38,40,42,30,32,34,36,38,40,42,44"

make intra_h263 176x144 4 -g 1 -qscale:v 3
make intra_mpeg 176x144 4 -g 1 -qscale:v 5 -mpeg_quant 1
make intra_matrix 176x144 3 -g 1 -qscale:v 4 -mpeg_quant 1 -intra_matrix "$matrix"
make intra_packets 176x144 3 -g 1 -qscale:v 2 -ps 300
make intra_small 64x48 3 -g 1 -qscale:v 8
make p_h263 176x144 8 -g 30 -bf 0 -qscale:v 4
make p_packets 176x144 6 -g 30 -bf 0 -qscale:v 3 -ps 400
make b_h263 176x144 9 -g 30 -bf 2 -qscale:v 4
make b_mv4 176x144 9 -g 30 -bf 2 -flags +mv4 -qscale:v 4
make p_qpel 176x144 8 -g 30 -bf 0 -flags +qpel -qscale:v 4
make b_qpel 176x144 9 -g 30 -bf 2 -flags +qpel -qscale:v 4
make p_interlaced 176x144 6 -g 30 -bf 0 -flags +ildct+ilme -qscale:v 4
make b_mpeg 176x144 9 -g 30 -bf 2 -mpeg_quant 1 -inter_matrix "$inter" -qscale:v 4
make b_cgop 128x96 10 -g 4 -bf 2 -flags +cgop -sc_threshold 1000000000 -qscale:v 5
make p_small 64x48 6 -g 30 -bf 1 -qscale:v 6
# Streams the decoder refuses.
ff -f lavfi -i "testsrc2=s=176x144:r=25" -frames:v 2 -threads 1 -c:v mpeg4 -data_partitioning 1 -f m4v "$out/refused_partitioned.m4v"
ff -f lavfi -i "testsrc2=s=176x144:r=25" -frames:v 8 -threads 1 -c:v mpeg4 -bf 2 -flags +ildct+ilme -qscale:v 4 \
   -f m4v "$out/refused_interlaced_b.m4v"
touch "$stamp"
