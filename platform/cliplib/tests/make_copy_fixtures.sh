#!/bin/sh
# Recordings as ffmpeg and x264 write them, three of each kind (10, 6 and 4 s
# of different pictures, with sound as long as the pictures): H.264 of x264's
# defaults (B pyramid, one key picture) with AAC in a transport stream, H.264
# with a key picture every second and MP2 in a program stream, MPEG-4 with
# MP2 in a transport stream; and one of another picture size.
set -eu
out="$SUITE_FIXTURE_DIR/cliplib-copy"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
make() { # name source seconds size video-options audio-options format
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "$2=size=$4:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$3" -pix_fmt yuv420p $5 $6 -threads 1 -f "$7" -y "$out/$1"
}
i=1
for spec in "testsrc 10" "testsrc2 6" "rgbtestsrc 4"; do
    set -- $spec
    make "bpyramid-$i.ts" "$1" "$2" 160x120 "-c:v libx264 -preset fast" "-c:a aac -b:a 64k" mpegts
    make "gop25-$i.mpg" "$1" "$2" 160x120 "-c:v libx264 -g 25 -keyint_min 25 -sc_threshold 0" "-c:a mp2 -b:a 64k" vob
    make "mpeg4-$i.ts" "$1" "$2" 160x120 "-c:v mpeg4 -g 12 -bf 2 -q:v 4" "-c:a mp2 -b:a 64k" mpegts
    i=$((i + 1))
done
make "size-176x144.ts" testsrc 4 176x144 "-c:v libx264 -preset fast" "-c:a aac -b:a 64k" mpegts
touch "$stamp"
