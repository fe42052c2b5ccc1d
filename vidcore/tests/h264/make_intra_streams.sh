#!/bin/sh
# Intra-only CAVLC streams made by x264 (no deblocking), each with FFmpeg's
# decode of it as raw yuv420p: the oracle of the macroblock layer tests.
set -eu
out="$SUITE_FIXTURE_DIR/h264/intra"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../support/ffbatch.sh"

src() {  # size frames -> y4m; noise gives every block kind something to code
    ffbatch_input -f lavfi "testsrc=size=$1:rate=25,noise=alls=14:allf=t,trim=end_frame=$2"
    ffbatch_output -frames:v "$2" -pix_fmt yuv420p -f yuv4mpegpipe "$tmp/$1.y4m"
}
src 352x288 3
src 1280x720 2
src 1920x1080 2
src 200x120 3
src 16x64 3

# A custom matrix in x264's format (rows of the block, left to right).
cat > "$tmp/custom.cqm" <<'CQM'
INTRA4X4_LUMA =
6,7,8,9,
10,11,12,13,
14,15,16,17,
18,19,20,21
INTRA4X4_CHROMAU =
9,13,17,21,
10,14,18,22,
11,15,19,23,
12,16,20,24
INTRA4X4_CHROMAV =
16,16,20,24,
16,20,24,28,
20,24,28,32,
24,28,32,40
INTER4X4_LUMA =
16,16,16,16,
16,16,16,16,
16,16,16,16,
16,16,16,16
INTER4X4_CHROMAU =
16,16,16,16,
16,16,16,16,
16,16,16,16,
16,16,16,16
INTER4X4_CHROMAV =
16,16,16,16,
16,16,16,16,
16,16,16,16,
16,16,16,16
INTRA8X8_LUMA =
8,9,10,11,12,13,14,15,
9,10,11,12,13,14,15,16,
10,11,12,13,14,15,16,17,
11,12,13,14,15,16,17,18,
12,13,14,15,16,17,18,19,
13,14,15,16,17,18,19,20,
14,15,16,17,18,19,20,21,
15,16,17,18,19,20,21,80
INTER8X8_LUMA =
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16,
16,16,16,16,16,16,16,16
CQM

ffbatch_run

enc() {  # name input options...
    name=$1
    input=$2
    shift 2
    x264 --threads 1 "$@" -o "$out/$name.264" "$tmp/$input.y4m" 2>/dev/null
    ffbatch_input -threads 1 "$out/$name.264"
    ffbatch_output -f rawvideo -pix_fmt yuv420p "$out/$name.yuv"
}
intra="--keyint 1 --no-cabac --no-deblock"
# --qp 1 gives slice QP 0 (--qp 0 would ask for lossless coding).
enc i4x4 352x288 $intra --profile high --no-8x8dct --qp 26 --chroma-qp-offset -3
enc i8x8 352x288 $intra --profile high --8x8dct --qp 26 --chroma-qp-offset 4
enc q0 352x288 $intra --profile high --8x8dct --qp 1
enc q0-4x4 352x288 $intra --profile high --no-8x8dct --qp 1
enc q12 352x288 $intra --profile main --qp 12
enc q51 352x288 $intra --profile high --8x8dct --qp 51
enc jvt 352x288 $intra --profile high --8x8dct --cqm jvt --qp 10
enc jvt4x4 352x288 $intra --profile high --no-8x8dct --cqm jvt --qp 33
enc cqm 352x288 $intra --profile high --8x8dct --cqmfile "$tmp/custom.cqm" --qp 22
enc cqm-q40 352x288 $intra --profile high --8x8dct --cqmfile "$tmp/custom.cqm" --qp 40
enc slices4 352x288 $intra --profile high --8x8dct --qp 28 --slices 4
enc hd720 1280x720 $intra --profile high --8x8dct --qp 30
enc hd1080 1920x1080 $intra --profile high --8x8dct --qp 32 --slices 4
enc odd 200x120 $intra --profile high --8x8dct --qp 20
enc w16 16x64 $intra --profile main --qp 24
# What this decoder does not decode yet must fail, never pass as a picture:
# CABAC slices, slices with the loop filter.
enc cabac 352x288 --profile main --keyint 1 --no-deblock --qp 26
enc deblock 352x288 --profile main --keyint 1 --no-cabac --qp 26
ffbatch_run
touch "$stamp"
