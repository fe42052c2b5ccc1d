#!/bin/sh
# The step benchmark's recordings: ten seconds of x264 (its defaults, three
# B pictures) in FFmpeg's transport stream at 1920x1080 and 704x576, with a
# key frame every 2 and every 4 seconds, and FFmpeg's framemd5 and key
# frames of each.
# Usage: make_backstep_streams.sh OUTDIR
set -eu
out=$1
mkdir -p "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error"
for size in 1920x1080 704x576; do
    for gop in 50 100; do
        name="$out/steps-$size-g$gop"
        if [ -s "$name.md5" ] && [ "$name.md5" -nt "$0" ]; then
            continue
        fi
        echo "making $name.ts ..." >&2
        $ff -f lavfi -i "testsrc2=size=$size:rate=25,noise=alls=6:allf=t" -frames:v 250 -pix_fmt yuv420p \
            -c:v libx264 -preset medium -g $gop -x264-params "scenecut=0:keyint-min=$gop" -f mpegts -y "$name.ts"
        $ff -threads 1 -i "$name.ts" -f framemd5 -pix_fmt yuv420p -y "$name.md5.part"
        # The key frames' numbers (a frame's side data prints an empty line).
        ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 "$name.ts" |
            grep -v '^$' | sed 's/,.*//' | awk '$1 == 1 { print NR - 1 }' >"$name.keys"
        mv "$name.md5.part" "$name.md5"
    done
done
