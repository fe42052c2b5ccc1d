#!/bin/sh
# Intra-only CAVLC H.264 at 704 x 576 from x264 for the play window's runs
# through the engine: the raw stream (wrapped into the maker's recording by
# the test) and the same pictures in an MPEG transport stream from FFmpeg.
set -eu
out="$SUITE_FIXTURE_DIR/playwnd"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=704x576:rate=25" \
    -frames:v 12 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --keyint 1 --no-cabac --no-deblock --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -r 25 -f h264 -i "$out/clip.264" -c copy -f mpegts -y "$out/clip.ts"
# The sample's kind of clip, small: x264 with two B pictures (as ./run makes
# it) in a transport stream from FFmpeg, its elementary stream for the
# sample's maker with G.711 sound, and FFmpeg's pictures of the clip.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=176x144:rate=25" \
    -frames:v 50 -pix_fmt yuv420p -c:v libx264 -threads 1 \
    -x264-params "bframes=2:b-pyramid=0:b-adapt=0:keyint=25:min-keyint=25:scenecut=0" -f mpegts -y "$out/clip_b.ts"
ffmpeg -nostdin -hide_banner -loglevel error -i "$out/clip_b.ts" -c copy -f h264 -y "$out/clip_b.264"
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/clip_b.ts" \
    -f rawvideo -pix_fmt yuv420p -y "$out/clip_b.yuv"
# 192 x 128 pictures (a height that is also a padded size) for a program
# stream, and FFmpeg's pictures of them.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=192x128:rate=25" \
    -frames:v 10 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/rows.y4m"
x264 --quiet --profile baseline --no-cabac --bframes 0 --keyint 5 --threads 1 -o "$out/clip_128.264" "$tmp/rows.y4m" \
    2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$out/clip_128.264" -f rawvideo -pix_fmt yuv420p \
    -y "$out/clip_128.yuv"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" \
    -ac 1 -ar 8000 -f mulaw -y "$out/sound.ulaw"
touch "$stamp"
