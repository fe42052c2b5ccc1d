#!/bin/sh
# H.264 clips from x264 for the group-stream writer (at most two B pictures
# per P, no pyramid), with FFmpeg's view of them (packet sizes in decode
# order, picture types in display order) as the oracle.
set -eu
out="$SUITE_FIXTURE_DIR/groupstream"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i "testsrc=size=96x64:rate=25" \
    -frames:v 26 -pix_fmt yuv420p -f yuv4mpegpipe -y "$tmp/in.y4m"
x264 --quiet --bframes 2 --b-pyramid none --b-adapt 0 --keyint 12 --min-keyint 12 \
    --no-scenecut --threads 1 -o "$out/clip.264" "$tmp/in.y4m" 2>/dev/null
ffprobe -v error -show_packets -show_entries packet=size -of csv=p=0 "$out/clip.264" > "$out/clip_packets.csv"
ffprobe -v error -show_frames -show_entries frame=pict_type -of csv=p=0 "$out/clip.264" \
    | cut -c1 | grep -E "^[IPB]$" > "$out/clip_types.csv"
touch "$stamp"
