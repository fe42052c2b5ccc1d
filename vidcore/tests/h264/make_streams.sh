#!/bin/sh
# Generates the H.264 test streams with x264, and FFmpeg's view of their
# headers (trace_headers and ffprobe) as the oracle.
set -eu
out="$SUITE_FIXTURE_DIR/h264"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

src() {  # size frames -> y4m
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=$1:rate=25" \
        -frames:v "$2" -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/$1.y4m"
}
src 176x144 3
src 200x120 2
src 64x48 2
src 96x64 8

# A custom matrix in x264's format (rows of the block, left to right):
# chroma lists that repeat the list before them, so x264 leaves them to the
# decoder's fall-back.
cat > "$out/custom.cqm" <<'CQM'
INTRA4X4_LUMA =
6,7,8,9,
10,11,12,13,
14,15,16,17,
18,19,20,21
INTRA4X4_CHROMAU =
6,7,8,9,
10,11,12,13,
14,15,16,17,
18,19,20,21
INTRA4X4_CHROMAV =
6,7,8,9,
10,11,12,13,
14,15,16,17,
18,19,20,21
INTER4X4_LUMA =
20,20,24,24,
20,22,24,26,
24,24,28,28,
24,26,28,40
INTER4X4_CHROMAU =
16,17,18,19,
20,21,22,23,
24,25,26,27,
28,29,30,31
INTER4X4_CHROMAV =
16,17,18,19,
20,21,22,23,
24,25,26,27,
28,29,30,31
INTRA8X8_LUMA =
8,9,10,11,12,13,14,15,
9,10,11,12,13,14,15,16,
10,11,12,13,14,15,16,17,
11,12,13,14,15,16,17,18,
12,13,14,15,16,17,18,19,
13,14,15,16,17,18,19,20,
14,15,16,17,18,19,20,21,
15,16,17,18,19,20,21,255
INTER8X8_LUMA =
1,2,3,4,5,6,7,8,
2,3,4,5,6,7,8,9,
3,4,5,6,7,8,9,10,
4,5,6,7,8,9,10,11,
5,6,7,8,9,10,11,12,
6,7,8,9,10,11,12,13,
7,8,9,10,11,12,13,14,
8,9,10,11,12,13,14,15
CQM

enc() {  # name input options...
    name=$1
    input=$2
    shift 2
    x264 "$@" -o "$out/$name.264" "$tmp/$input.y4m" 2>"$out/$name.x264log"
    ffmpeg -nostdin -hide_banner -nostats -i "$out/$name.264" -c copy -bsf:v trace_headers -f null - 2>&1 |
        sed -n 's/^\[trace_headers @ [^]]*\] //p' >"$out/$name.trace"
    ffprobe -hide_banner -loglevel error -show_entries \
        stream=profile,level,width,height,coded_width,coded_height,color_range,field_order \
        -of default=noprint_wrappers=1 "$out/$name.264" >"$out/$name.probe"
    # FFmpeg's reference lists after each marking, one decoding thread.
    ffmpeg -nostdin -hide_banner -nostats -threads 1 -debug mmco -i "$out/$name.264" -f null - 2>&1 |
        sed -n '/^Stream mapping/,$p' | sed -n 's/^\[h264 @ [^]]*\] //p' >"$out/$name.mmco"
}
enc baseline 176x144 --profile baseline --bframes 0
enc main 176x144 --profile main --bframes 2 --ref 3 --weightp 2
enc high 176x144 --profile high --8x8dct --ref 5 --range pc
enc high-jvt 176x144 --profile high --cqm jvt --no-8x8dct
enc high-jvt8 176x144 --profile high --cqm jvt
enc high-cqm 64x48 --profile high --cqmfile "$out/custom.cqm"
enc cropped 200x120 --profile main --keyint 1
enc fields 176x144 --profile high --fake-interlaced
enc mbaff 176x144 --profile high --interlaced
enc slices4 96x64 --profile main --bframes 3 --b-pyramid normal --b-adapt 0 --ref 3 --weightp 2 --slices 4
enc slices8 96x64 --profile high --no-cabac --bframes 2 --b-pyramid strict --b-adapt 0 --keyint 5 --ref 4 --weightp 1 --slices 8 \
    --8x8dct --deblock -2:3
enc weightb 96x64 --profile high --bframes 3 --b-pyramid none --b-adapt 0 --ref 2 --weightp 2 --slices 2 --no-8x8dct
touch "$stamp"
