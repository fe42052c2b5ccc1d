#!/bin/sh
# Sources of the publisher tests: x264 clips at 25 frames a second (a long
# one for pacing over 1500 frames), G.711 A-law sound, a program stream from
# GStreamer's muxer, and FFmpeg's frames of each as the reference.
set -eu
out="${SUITE_FIXTURE_DIR:?}/castdesk_publish"
mkdir -p "$out"
stamp="$out/.done"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt "$(dirname "$0")/describe_gst_server.py" ]; then
    exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
cd "$out"
ff="ffmpeg -nostdin -hide_banner -loglevel error -y"
x264="-c:v libx264 -preset ultrafast -pix_fmt yuv420p -sc_threshold 0 -bf 0"
$ff -f lavfi -i testsrc=size=160x120:rate=25:duration=4 $x264 -g 25 -f h264 v.264
$ff -f lavfi -i testsrc=size=64x48:rate=25:duration=60 $x264 -g 25 -crf 40 -f h264 long.264
$ff -f lavfi -i sine=frequency=500:sample_rate=8000:duration=4 -ac 1 -f alaw al.raw
$ff -f alaw -ar 8000 -ac 1 -i al.raw -f s16le -c:a pcm_s16le al.pcm
/usr/bin/python3 - <<'PY'
import gi
gi.require_version('Gst', '1.0')
from gi.repository import Gst
Gst.init(None)
p = Gst.parse_launch(
    'videotestsrc num-buffers=100 pattern=ball ! video/x-raw,width=160,height=120,framerate=25/1 ! '
    'x264enc key-int-max=25 bframes=0 speed-preset=ultrafast ! h264parse ! mpegpsmux name=m ! '
    'filesink location=gst_ps.mpg '
    'audiotestsrc num-buffers=40 ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc ! mpegaudioparse ! m.')
p.set_state(Gst.State.PLAYING)
msg = p.get_bus().timed_pop_filtered(60 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
p.set_state(Gst.State.NULL)
if msg is None or msg.type != Gst.MessageType.EOS:
    raise SystemExit('gstreamer pipeline failed')
PY
$ff -i v.264 -f framemd5 v.md5
$ff -i gst_ps.mpg -map 0:v -f framemd5 gst_ps.md5
/usr/bin/python3 "$here/describe_gst_server.py" gst_server.sdp
touch "$stamp"
