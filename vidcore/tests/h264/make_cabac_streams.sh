#!/bin/sh
# One-macroblock CABAC streams from x264 and FFmpeg's trace of their headers:
# with no neighbours the test can walk every macroblock's syntax with the
# CABAC readers alone, so x264 vouches for the context tables it uses.
set -eu
out="$SUITE_FIXTURE_DIR/h264cabac"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc=size=16x16:rate=25,noise=alls=40:allf=t+u" -frames:v 24 -pix_fmt yuv420p \
    -f yuv4mpegpipe -y "$tmp/src.y4m"

enc() {  # name, x264 options...
    name=$1
    shift
    x264 --quiet --threads 1 "$@" -o "$out/$name.264" "$tmp/src.y4m" 2>/dev/null
    # Only what the test reads: unit titles and the header fields it needs.
    ffmpeg -nostdin -hide_banner -nostats -i "$out/$name.264" -c copy -bsf:v trace_headers -f null - 2>&1 |
        sed -n 's/^\[trace_headers @ [^]]*\] //p' |
        grep -E '^(Slice Header|Picture Parameter Set|Sequence Parameter Set)$|^[0-9]+ +[a-z_0-9]+ +[01]+ = -?[0-9]+$' \
        >"$out/$name.trace"
}

enc intra8x8_q12 --keyint 1 --qp 12 --8x8dct
enc intra8x8_q30 --keyint 1 --qp 30 --8x8dct
enc intra4x4_q20 --keyint 1 --qp 20 --no-8x8dct --profile main
enc intra_q45 --keyint 1 --qp 45
enc p_q18 --bframes 0 --partitions none --ref 3 --qp 18 --weightp 0 --no-8x8dct
enc p_q34 --bframes 0 --partitions none --ref 1 --qp 34 --weightp 0 --8x8dct
enc p8x8_q16 --bframes 0 --partitions p8x8,p4x4 --ref 2 --qp 16 --weightp 0 --no-8x8dct
enc b_q22 --bframes 2 --b-pyramid none --partitions none --ref 2 --qp 22 --weightp 0 --no-weightb --direct spatial
enc b_q36 --bframes 3 --b-pyramid normal --partitions none --ref 3 --qp 36 --weightp 0 --direct temporal --8x8dct
touch "$stamp"
