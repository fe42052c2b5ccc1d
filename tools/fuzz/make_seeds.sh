#!/bin/sh
# Seed corpora of the fuzz targets, a few KB each, made at build time: small streams by
# ffmpeg and x264, then the structured inputs by the seed maker over the test writers.
# Usage: make_seeds.sh <seed folder> <fuzz_seed_maker>
set -eu
out=$1
maker=$2
work="$out/.work"
rm -rf "$out"
mkdir -p "$work"
cd "$work"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
cif="testsrc=size=352x288:rate=25"
# One ffmpeg makes most of them: a process start costs more than these small encodes.
$ff -f lavfi -i "$cif" -f lavfi -i "testsrc=size=96x64:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=8000" -f lavfi -i "sine=frequency=440:sample_rate=32000" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -map 0:v -frames:v 4 -c:v libx264 -preset ultrafast -qp 45 -bf 1 -g 4 -pix_fmt yuv420p -f h264 cif.264 \
    -map 0:v -frames:v 3 -c:v mpeg4 -q:v 31 -bf 1 -f m4v cif.m4v \
    -map 0:v -frames:v 3 -c:v mpeg2video -q:v 31 -bf 1 -f mpeg2video cif.m2v \
    -map 0:v -frames:v 1 -c:v mjpeg -q:v 31 -pix_fmt yuvj420p cif420.jpg \
    -map 0:v -frames:v 1 -c:v mjpeg -q:v 31 -pix_fmt yuvj422p cif422.jpg \
    -map 1:v -frames:v 6 -c:v libx264 -preset ultrafast -qp 40 -bf 0 -g 3 -pix_fmt yuv420p -f h264 small.264 \
    -map 1:v -map 4:a -t 0.24 -c:v libx264 -preset ultrafast -qp 40 -g 3 -c:a mp2 -b:a 64k -f mpegts small.ts \
    -map 1:v -map 2:a -t 0.24 -c:v libx264 -preset ultrafast -qp 40 -g 3 -c:a pcm_mulaw -f avi small.avi \
    -map 1:v -map 4:a -t 0.24 -c:v libx264 -preset ultrafast -qp 40 -g 3 -c:a aac -b:a 32k small.mp4 \
    -map 1:v -map 3:a -t 0.24 -c:v mpeg2video -q:v 20 -c:a mp2 -b:a 64k -ac 1 -f vob small.vob \
    -map 1:v -map 2:a -t 0.24 -c:v mjpeg -q:v 20 -pix_fmt yuvj420p -c:a pcm_mulaw -f mov small.mov \
    -map 1:v -map 4:a -t 0.24 -c:v mpeg4 -q:v 20 -c:a aac -b:a 32k -ac 1 -f 3gp small.3gp \
    -map 1:v -map 4:a -t 0.24 -c:v wmv2 -q:v 20 -c:a wmav2 -b:a 32k -ac 1 -f asf small.asf \
    -map 1:v -map 2:a -t 0.24 -c:v mpeg4 -q:v 20 -c:a g726 -b:a 16k -f matroska small.mkv \
    -map 1:v -map 4:a -t 0.24 -c:v libvpx -b:v 100k -c:a libvorbis -ac 1 -f webm small.webm \
    -map 1:v -map 4:a -t 0.24 -c:v flv -q:v 20 -c:a libmp3lame -ar 22050 -ac 1 -f flv small.flv \
    -map 1:v -map 4:a -t 0.24 -c:v flv -q:v 20 -c:a libmp3lame -ar 22050 -ac 1 -f swf small.swf \
    -map 1:v -map 4:a -t 0.24 -c:v rv10 -q:v 20 -c:a ac3 -ac 1 -ar 48000 -f rm small.rm \
    -map 2:a -t 0.3 -c:a pcm_mulaw -f mulaw a.ul \
    -map 2:a -t 0.2 -c:a g726 -b:a 32k -f g726 a.g726 \
    -map 2:a -t 0.2 -c:a g723_1 -b:a 6300 -f g723_1 a.g723 \
    -map 3:a -t 0.3 -ac 1 -c:a mp2 -b:a 64k -f mp2 a32k.mp2 \
    -map 4:a -t 0.2 -c:a aac -b:a 32k -f adts a.aac \
    -map 4:a -t 0.2 -c:a mp2 -b:a 64k -f mp2 a.mp2
# The maker's H.264 variant comes from x264 in its coding subset.
$ff -f lavfi -i "$cif" -frames:v 3 -pix_fmt yuv420p -f yuv4mpegpipe orv.y4m
x264 --quiet --threads 1 --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --no-weightb --weightp 0 \
    --direct temporal --b-pyramid none --bframes 1 --qp 45 --no-mbtree --aq-mode 0 --no-psy \
    --deblock 0:0 -o orv.264 orv.y4m 2>/dev/null
"$maker" "$work" "$out"
rm -rf "$work"
touch "$out/.done"
