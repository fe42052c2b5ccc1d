#!/bin/sh
# H.264 streams of many picture sizes (odd macroblock counts, heights coded
# with cropping, 64 x 48 up to 1920 x 1080) from x264, each with FFmpeg's
# decode of it (raw yuv420p) as the oracle. Few pictures for the large sizes,
# a key picture in the middle of each; and a second of sound.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/ffbatch.sh"
out="$SUITE_FIXTURE_DIR/picsizes"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
# name:frames:key interval
sizes="64x48:16:8 96x64:16:8 176x144:16:8 208x120:16:8 192x128:16:8 320x240:16:8 352x288:16:8 704x576:6:3 1920x1080:4:2"
for s in $sizes; do
    size=${s%%:*}
    rest=${s#*:}
    ffbatch_input -f lavfi "testsrc2=size=$size:rate=25:duration=1"
    ffbatch_output -frames:v "${rest%%:*}" -pix_fmt yuv420p -f yuv4mpegpipe "$out/$size.y4m"
done
# One second of MPEG audio in 288-byte frames, for recordings with sound.
ffbatch_input -f lavfi "sine=frequency=440:sample_rate=32000:duration=1"
ffbatch_output -ac 1 -c:a mp2 -b:a 64k -f mp2 "$out/sound.mp2"
ffbatch_run
for s in $sizes; do
    size=${s%%:*}
    key=${s##*:}
    x264 --quiet --profile baseline --no-cabac --bframes 0 --keyint "$key" --min-keyint "$key" --no-scenecut \
        --threads 1 --crf 24 -o "$out/$size.264" "$out/$size.y4m" 2>/dev/null
    rm -f "$out/$size.y4m"
    ffbatch_input "$out/$size.264"
    ffbatch_output -threads 1 -f rawvideo -pix_fmt yuv420p "$out/$size.yuv"
done
ffbatch_run
touch "$stamp"
