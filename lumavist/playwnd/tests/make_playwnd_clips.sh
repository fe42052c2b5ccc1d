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
# it), G.711 sound for the sample's maker, and FFmpeg's pictures of the clip.
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc2=size=176x144:rate=25" \
    -frames:v 50 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/b.y4m"
x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 25 --min-keyint 25 \
    --no-scenecut --threads 1 -o "$out/clip_b.264" "$tmp/b.y4m" 2>/dev/null
ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f h264 -i "$out/clip_b.264" \
    -f rawvideo -pix_fmt yuv420p -y "$out/clip_b.yuv"
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" \
    -ac 1 -ar 8000 -f mulaw -y "$out/sound.ulaw"
touch "$stamp"
