#!/bin/sh
# P and B CAVLC streams made by x264 (no deblocking), each with FFmpeg's
# decode of it as raw yuv420p in display order and, in .order, the decoding
# position of every displayed frame: the oracle of the inter decoding tests.
set -eu
out="$SUITE_FIXTURE_DIR/h264/inter"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../support/ffbatch.sh"

src() {  # size frames [name extra-filter] -> y4m; a slow turn gives vectors of every length and
         # direction, noise a residual
    ffbatch_input -f lavfi "testsrc=size=$1:rate=25,rotate=a=0.03*n:fillcolor=gray,noise=alls=8:allf=t${4:-},trim=end_frame=$2"
    ffbatch_output -frames:v "$2" -pix_fmt yuv420p -f yuv4mpegpipe "$tmp/${3:-$1}.y4m"
}
src 352x288 7
src 1280x720 3
src 1920x1080 2
src 200x120 20
src 16x64 6
src 352x288 7 fade ",fade=in:0:7"  # brightness changes: explicit weights

ffbatch_run

enc() {  # name input options...
    name=$1
    input=$2
    shift 2
    x264 --threads 1 --no-cabac --no-deblock "$@" -o "$out/$name.264" "$tmp/$input.y4m" 2>/dev/null
    ffbatch_input -threads 1 "$out/$name.264"
    ffbatch_output -f rawvideo -pix_fmt yuv420p "$out/$name.yuv"
    ffprobe -v error -threads 1 -show_entries frame=coded_picture_number -of default=nw=1:nk=1 "$out/$name.264" \
        > "$out/$name.order"
}
enc p-ref1 352x288 --profile main --bframes 0 --ref 1
enc p-ref16 200x120 --profile high --bframes 0 --ref 16
enc b1-none 352x288 --bframes 1 --b-pyramid none
enc b2-strict 352x288 --bframes 2 --b-pyramid strict --ref 3
enc b3-normal 352x288 --bframes 3 --b-pyramid normal --ref 4
enc spatial 352x288 --bframes 3 --b-adapt 0 --direct spatial
enc temporal 352x288 --bframes 3 --b-adapt 0 --direct temporal --ref 3
enc weightp0 352x288 --bframes 0 --weightp 0 --ref 3
enc weightp1 fade --bframes 0 --weightp 1 --ref 3
enc weightp2 fade --bframes 2 --weightp 2 --ref 3
enc weightb fade --bframes 3 --b-adapt 0 --weightb --direct temporal
enc partitions 352x288 --bframes 2 --partitions all --8x8dct --subme 7
enc partitions-4x4 352x288 --profile main --bframes 2 --partitions all
enc subme1 352x288 --bframes 2 --subme 1
enc subme9 352x288 --bframes 3 --subme 9 --trellis 2 --ref 4
enc constrained 352x288 --profile main --bframes 2 --constrained-intra
enc cqm 352x288 --bframes 2 --cqm jvt --8x8dct
enc slices 352x288 --bframes 2 --slices 4 --ref 2
enc direct-auto 352x288 --bframes 3 --b-pyramid normal --ref 16 --weightp 2 --direct auto
enc open-gop 352x288 --keyint 3 --open-gop --bframes 2
enc many-slices 352x288 --bframes 2 --slice-max-size 600 --weightb
enc intra-refresh 352x288 --bframes 0 --intra-refresh --ref 1
enc hd720 1280x720 --bframes 1 --ref 2
enc hd1080 1920x1080 --bframes 0 --slices 4
enc odd 200x120 --bframes 2 --b-pyramid normal --weightp 2 --ref 3
enc w16 16x64 --bframes 2 --ref 2
# B pictures under a sequence parameter set that says Baseline (profile_idc 66),
# as some encoders label their streams: FFmpeg decodes them as they are.
enc said-baseline 352x288 --profile main --bframes 3 --b-adapt 0 --direct temporal --ref 3
python3 - "$out/said-baseline.264" <<'PY'
import sys
p = sys.argv[1]
s = bytearray(open(p, "rb").read())
i = s.index(b"\x00\x00\x01\x67")
s[i + 4] = 66
open(p, "wb").write(s)
PY
ffbatch_run
touch "$stamp"
