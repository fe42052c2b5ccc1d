#!/bin/sh
# A small x264 clip with B pictures for the main window's runs through the
# engine (2 s at 25 pictures a second).
set -eu
out="$SUITE_FIXTURE_DIR/mainwnd"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x180:rate=25" \
    -frames:v 50 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 25 --min-keyint 25 \
    --no-scenecut --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
# The player's own sample, as ./run makes it (30 s of 640x360 with two B
# pictures, a key picture every 50, G.711 sound), and FFmpeg's decode of
# pictures 369 to 374 (P B B P B B).
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x360:rate=25" \
    -frames:v 750 -pix_fmt yuv420p -f yuv4mpegpipe - |
    x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 50 --min-keyint 50 \
        --no-scenecut --threads 1 --demuxer y4m -o "$out/sample.264" - 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "sine=frequency=440:sample_rate=8000:duration=30" -ac 1 -ar 8000 -f mulaw -y "$out/sample.ulaw"
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/sample.264" \
    -vf "select='between(n\,369\,374)'" -vsync passthrough -f rawvideo -pix_fmt yuv420p -y "$out/sample369.yuv"
# FFmpeg's program stream of the clip: it writes no stream map.
ffmpeg -nostdin -hide_banner -loglevel error -r 25 -i "$out/clip.264" -c copy -f vob -y "$out/nomap.vob"
# 12 s of the same picture source in FFmpeg's transport stream, which
# numbers no frames (x264 with two B pictures, a key picture every 50).
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x360:rate=25" -frames:v 300 \
    -pix_fmt yuv420p -c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -threads 1 -f mpegts -y "$out/sample.ts"
touch "$stamp"
