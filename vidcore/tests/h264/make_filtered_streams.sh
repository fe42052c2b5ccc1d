#!/bin/sh
# x264 streams with the loop filter on, CAVLC and CABAC, each with FFmpeg's
# decode of it as raw yuv420p in display order and, in .order, the decoding
# position of every displayed frame: the oracle of the filtered-stream tests.
set -eu
out="$SUITE_FIXTURE_DIR/h264/filtered"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../support/ffbatch.sh"

src() {  # size frames [name extra-filter] -> y4m; a slow turn gives vectors, noise a residual
    ffbatch_input -f lavfi "testsrc=size=$1:rate=25,rotate=a=0.03*n:fillcolor=gray,noise=alls=8:allf=t${4:-},trim=end_frame=$2"
    ffbatch_output -frames:v "$2" -pix_fmt yuv420p -f yuv4mpegpipe "$tmp/${3:-$1}.y4m"
}
src 176x144 6
src 352x288 5
src 1280x720 2
src 1920x1080 3
src 176x144 6 fade ",fade=in:0:6"
# The plain test pattern, small and long enough for B pictures whose
# rate-distortion choices mix partitions, references and direct blocks.
ffbatch_input -f lavfi "testsrc=size=96x64:rate=25,trim=end_frame=26"
ffbatch_output -frames:v 26 -pix_fmt yuv420p -f yuv4mpegpipe "$tmp/pattern.y4m"

ffbatch_run

enc() {  # name input options...
    name=$1
    input=$2
    shift 2
    x264 --quiet --threads 1 "$@" -o "$out/$name.264" "$tmp/$input.y4m" 2>/dev/null
    ffbatch_input -threads 1 "$out/$name.264"
    ffbatch_output -f rawvideo -pix_fmt yuv420p "$out/$name.yuv"
    ffprobe -v error -threads 1 -show_entries frame=coded_picture_number -of default=nw=1:nk=1 "$out/$name.264" \
        > "$out/$name.order"
}
# CAVLC with the filter on
enc cavlc-default 176x144 --no-cabac --bframes 2 --ref 2
enc cavlc-offsets 176x144 --no-cabac --deblock -3:3 --bframes 2 --b-pyramid normal --ref 3
enc cavlc-offsets-up 176x144 --no-cabac --deblock 3:-3 --bframes 1 --qp 40
enc cavlc-slices 352x288 --no-cabac --slices 8 --bframes 2 --ref 2
enc cavlc-max-size 352x288 --no-cabac --slice-max-size 500 --bframes 2 --weightb
enc cavlc-8x8dct 176x144 --no-cabac --8x8dct --bframes 2 --partitions all --cqm jvt
enc cavlc-intra 176x144 --no-cabac --keyint 1 --qp 30
# CABAC presets, Main and High
for p in superfast veryfast faster fast medium slow slower veryslow; do
    enc "cabac-$p-high" 176x144 --preset "$p" --profile high
done
enc cabac-ultrafast-cabac 176x144 --preset ultrafast --cabac --profile main
enc cabac-fast-main 176x144 --preset fast --profile main
enc cabac-medium-main 176x144 --preset medium --profile main --bframes 3 --b-pyramid none
enc cabac-pyramid 176x144 --bframes 3 --b-pyramid strict --ref 4
enc cabac-pyramid-normal 176x144 --bframes 3 --b-pyramid normal --ref 4 --direct temporal
enc cabac-weightp 176x144 --bframes 2 --weightp 2 --ref 3
enc cabac-weightb fade --bframes 3 --b-adapt 0 --weightb --direct temporal
enc cabac-weightp-fade fade --bframes 0 --weightp 1 --ref 3
enc cabac-8x8dct 176x144 --8x8dct --partitions all --bframes 2
enc cabac-no8x8dct 176x144 --no-8x8dct --partitions all --bframes 2 --profile main
enc cabac-cqm 176x144 --cqm jvt --8x8dct --bframes 2
enc cabac-offsets 176x144 --deblock -3:3 --bframes 2
enc cabac-slices 352x288 --slices 8 --bframes 2 --ref 2
enc cabac-max-size 352x288 --slice-max-size 600 --bframes 2
enc cabac-nodeblock 176x144 --no-deblock --bframes 2 --ref 2
enc cabac-idc 176x144 --cabac --bframes 2 --qp 12 --no-8x8dct
enc cabac-lowqp 176x144 --qp 5 --bframes 1 --8x8dct
enc cabac-intra 176x144 --keyint 1 --qp 26
enc cabac-constrained 176x144 --constrained-intra --profile main --bframes 2
enc cabac-hd720 1280x720 --preset medium --bframes 1 --ref 2
# B pictures with rate-distortion decisions (subme 7 and up)
enc b-rd-cabac pattern --bframes 3 --subme 7
enc b-rd-cavlc pattern --no-cabac --bframes 3 --subme 7
enc b-rd-clip pattern --bframes 2 --b-pyramid none --b-adapt 0 --keyint 12 --min-keyint 12 --no-scenecut
enc b-rd-pyramid pattern --bframes 3 --b-pyramid normal --b-adapt 0 --subme 9 --ref 4
enc b-rd-weightb pattern --bframes 3 --b-adapt 0 --weightb --subme 8 --direct temporal
enc b-rd-cavlc-pyramid pattern --no-cabac --bframes 3 --b-pyramid strict --subme 10 --ref 3 --direct auto
enc cabac-hd1080 1920x1080 --preset medium --bframes 1 --ref 2
# FFmpeg's decode without the loop filter on non-reference pictures (the
# second stream has reference B pictures too): the oracle of the default
# mode, where only those B pictures stay unfiltered.
for name in b-rd-clip cabac-pyramid-normal; do
    ffbatch_input -skip_loop_filter noref -threads 1 "$out/$name.264"
    ffbatch_output -f rawvideo -pix_fmt yuv420p "$out/$name.nonref.yuv"
done
ffbatch_run
touch "$stamp"
