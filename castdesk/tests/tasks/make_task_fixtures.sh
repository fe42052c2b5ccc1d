#!/bin/sh
# Sources of the task thread tests: one-second clips (one key frame a pass,
# so a few seconds of playing cross several rewinds) in the containers a file
# task publishes, and the files it must refuse or give up on.
set -eu
out="${SUITE_FIXTURE_DIR:?}/castdesk_tasks"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ]; then
    exit 0
fi
cd "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
x264="-c:v libx264 -preset ultrafast -pix_fmt yuv420p -sc_threshold 0 -bf 0 -g 25"
vsrc="-f lavfi -i testsrc=size=160x120:rate=25:duration=1"
$ff $vsrc $x264 -f h264 short.264
$ff -f lavfi -i sine=frequency=500:sample_rate=8000:duration=1 -ac 1 -f alaw short_al.raw
# FFmpeg's transport stream with AAC, and its AVI with A-law.
$ff $vsrc -f lavfi -i sine=frequency=500:sample_rate=8000:duration=1 $x264 -c:a aac -ac 1 -f mpegts ff.ts
$ff $vsrc -f lavfi -i sine=frequency=500:sample_rate=8000:duration=1 $x264 -c:a pcm_alaw -ar 8000 -ac 1 -f avi ff.avi
# An MP4, and FFmpeg's program stream of the vob kind (no stream map).
$ff $vsrc $x264 -f mp4 ff.mp4
$ff $vsrc -c:v mpeg2video -g 25 -f vob ff.vob
# GStreamer's program stream, without a media header.
/usr/bin/python3 - <<'PY'
import gi
gi.require_version('Gst', '1.0')
from gi.repository import Gst
Gst.init(None)
p = Gst.parse_launch(
    'videotestsrc num-buffers=25 pattern=ball ! video/x-raw,width=160,height=120,framerate=25/1 ! '
    'x264enc key-int-max=25 bframes=0 speed-preset=ultrafast ! h264parse ! mpegpsmux ! filesink location=gst.mpg')
p.set_state(Gst.State.PLAYING)
msg = p.get_bus().timed_pop_filtered(60 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
p.set_state(Gst.State.NULL)
if msg is None or msg.type != Gst.MessageType.EOS:
    raise SystemExit('gstreamer pipeline failed')
PY
for f in short.264 ff.ts ff.avi gst.mpg; do
    $ff -i "$f" -map 0:v -f framemd5 "$f.md5"
done
touch "$stamp"
