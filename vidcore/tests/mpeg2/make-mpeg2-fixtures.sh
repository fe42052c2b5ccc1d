#!/bin/sh
# Makes the MPEG-2 test streams and FFmpeg's reference decodes of them.
# Each stream NAME gives NAME.m2v and NAME.yuv (display order, 4:2:0).
# Argument: the program that writes the field-picture streams.
set -eu
out="${SUITE_FIXTURE_DIR:?}/mpeg2"
mkdir -p "$out"
script="$0"
fieldwriter="${1:?field stream writer}"

# Moving, detailed content with noise, so that skipped, coded and intra
# macroblocks all occur. Interlaced sequences code their height in pairs of
# macroblock rows, so their pictures are 32 rows high multiples.
motion="testsrc=size=176x144:rate=25,format=yuv420p,noise=alls=12:allf=t"
motion32="testsrc=size=176x128:rate=25,format=yuv420p,noise=alls=12:allf=t"

enc() {  # name, source, then ffmpeg encoder options
    name=$1; source=$2; shift 2
    if [ -s "$out/$name.yuv" ] && [ "$out/$name.yuv" -nt "$script" ]; then return 0; fi
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "$source" -frames:v 12 -c:v mpeg2video -g 12 "$@" \
        -f mpeg2video "$out/$name.m2v"
    ref "$name"
}

ref() {
    ffmpeg -nostdin -loglevel error -y -idct xvid -flags +bitexact -i "$out/$1.m2v" \
        -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$out/$1.yuv"
}

menc() {  # name, then mpeg2enc options
    name=$1; shift
    if [ -s "$out/$name.yuv" ] && [ "$out/$name.yuv" -nt "$script" ]; then return 0; fi
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "$motion32" -field_order tt \
        -frames:v 12 -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 3000 -a 2 "$@" -o "$out/$name.m2v"
    ref "$name"
}

enc progressive "$motion" -bf 2 -q:v 4
# 5/4 of this luma plane is not a multiple of 16: the adapter's Cb plane there is unaligned.
enc odd142 "testsrc=size=176x142:rate=25,format=yuv420p" -bf 2 -q:v 4
enc interlaced "$motion32" -bf 2 -q:v 3 -flags +ildct+ilme -top 1
enc alternate "$motion32" -bf 1 -q:v 5 -flags +ildct+ilme -alternate_scan 1 -top 0
enc nonlinear "$motion" -bf 2 -q:v 6 -qmax 28 -non_linear_quant 1 -intra_vlc 1
enc dc9 "$motion" -bf 0 -q:v 3 -dc 9
enc dc10 "$motion" -bf 1 -q:v 2 -dc 10 -intra_vlc 1
enc dc11 "$motion" -bf 0 -q:v 2 -dc 11 -qmin 1
enc fine "$motion" -bf 2 -qmin 1 -q:v 1 -intra_vlc 1
enc matrices "$motion" -bf 2 -q:v 3 \
    -intra_matrix 8,10,12,14,16,18,20,22,10,12,14,16,18,20,22,24,12,14,16,18,20,22,24,26,14,16,18,20,22,24,26,28,16,18,20,22,24,26,28,30,18,20,22,24,26,28,30,32,20,22,24,26,28,30,32,34,22,24,26,28,30,32,34,36 \
    -inter_matrix 16,17,18,19,20,21,22,23,17,18,19,20,21,22,23,24,18,19,20,21,22,23,24,25,19,20,21,22,23,24,25,26,20,21,22,23,24,25,26,27,21,22,23,24,25,26,27,28,22,23,24,25,26,27,28,29,23,24,25,26,27,28,29,30

menc dualprime -I 1 -z t --dualprime-mpeg2 -R 0 -g 6 -G 6

menc mjinterlaced -I 1 -z b

# Field pictures: written by our own stream writer, decoded by FFmpeg.
for v in tff bff dualprime; do
    name=fields_$v
    if [ -s "$out/$name.yuv" ] && [ "$out/$name.yuv" -nt "$script" ] && [ "$out/$name.yuv" -nt "$fieldwriter" ]; then
        continue
    fi
    "$fieldwriter" "$out/$name.m2v" "$v"
    ref "$name"
done
