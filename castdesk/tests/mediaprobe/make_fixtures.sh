#!/bin/sh
# Small recordings of every container the probe knows, each beside ffprobe's reading of it.
set -e
out="${SUITE_FIXTURE_DIR:?}/mediaprobe"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
V="-f lavfi -i testsrc=size=160x120:rate=10:duration=1"
A8="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1"
A44="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1"

# One ffmpeg makes them all: a process start costs more than these small encodes.
ff $V $A8 $A44 \
   -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a aac -ac 1 h264_aac.mp4 \
   -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_alaw mpeg4_alaw.mov \
   -map 0:v -map 1:a -c:v mjpeg -c:a pcm_mulaw mjpeg_ulaw.mov \
   -map 0:v -map 1:a -c:v mpeg4 -c:a aac 3gp_mpeg4_aac.3gp \
   -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a pcm_s16le h264_pcm.avi \
   -map 0:v -map 1:a -c:v mjpeg -c:a pcm_alaw mjpg_alaw.avi \
   -map 0:v -map 1:a -c:v mpeg4 -vtag XVID -c:a pcm_mulaw xvid_ulaw.avi \
   -map 0:v -map 2:a -c:v mpeg4 -c:a libmp3lame xvid_mp3.avi \
   -map 0:v -map 2:a -c:v libx264 -preset ultrafast -c:a mp2 h264_mp2.ts \
   -map 0:v -map 2:a -c:v mpeg2video -c:a aac mpeg2_aac.ts \
   -map 0:v -map 2:a -c:v mpeg4 -c:a mp2 mpeg4_mp2.ts \
   -map 0:v -map 1:a -c:v wmv1 -c:a pcm_s16le wmv1_pcm.asf \
   -map 0:v -map 2:a -c:v mpeg4 -vtag MP4S -c:a libmp3lame mp4s_mp3.asf \
   -map 0:v -map 2:a -c:v libx264 -preset ultrafast -vtag H264 -c:a libmp3lame h264_mp3.asf
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame -id3v2_version 3 \
   -metadata title=probe tagged.mp3
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame -id3v2_version 0 \
   -write_xing 0 untagged.mp3
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5 -c:a libmp3lame -id3v2_version 3 short.mp3
ff -f lavfi -i testsrc=size=160x120 -frames:v 1 baseline.jpg
cjpeg -progressive -outfile progressive.jpg baseline.jpg 2>/dev/null || \
  { djpeg baseline.jpg > base.ppm && cjpeg -progressive -outfile progressive.jpg base.ppm && rm -f base.ppm; }
ff -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v libx264 -preset ultrafast -f h264 raw.h264
ff -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 -f m4v raw.m4v
ff $V $A44 -c:v mpeg2video -c:a mp2 -f vob plain.vob
# A program stream with a map, from GStreamer's muxer.
/usr/bin/python3 - <<'PY'
import gi
gi.require_version('Gst', '1.0')
from gi.repository import Gst
Gst.init(None)
p = Gst.parse_launch(
    'videotestsrc num-buffers=10 ! video/x-raw,width=160,height=120,framerate=10/1 ! x264enc ! h264parse ! '
    'mpegpsmux name=m ! filesink location=gst_h264_mp3.mpg '
    'audiotestsrc num-buffers=20 ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc ! mpegaudioparse ! m.')
p.set_state(Gst.State.PLAYING)
bus = p.get_bus()
msg = bus.timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
p.set_state(Gst.State.NULL)
if msg is None or msg.type != Gst.MessageType.EOS:
    raise SystemExit('gstreamer pipeline failed')
PY
for f in *.mp4 *.mov *.3gp *.avi *.ts *.asf *.mp3 *.jpg *.h264 *.m4v *.vob *.mpg; do
  ffprobe -v error -show_streams -show_format -of flat=s=_ "$f" > "$f.probe"
done

# SDP texts: ffmpeg's RTP muxer (packets go to a loopback port nobody reads) and the
# caps of GStreamer's H.264 payloader written as media lines.
S="-f lavfi -i testsrc=size=320x180:rate=10:duration=0.3"
ff $S -f lavfi -i sine=sample_rate=8000:duration=0.3 -map 0:v -c:v libx264 -preset ultrafast \
   -flags +global_header -f rtp rtp://127.0.0.1:25004 -map 1:a -c:a pcm_alaw -f rtp rtp://127.0.0.1:25006 \
   -sdp_file ffmpeg_h264_pcma.sdp
ff $S -c:v mpeg4 -flags +global_header -f rtp rtp://127.0.0.1:25008 -sdp_file ffmpeg_mpeg4.sdp
ff $S -c:v libx264 -preset ultrafast -f h264 sdp_size.h264
ffprobe -v error -show_streams -show_format -of flat=s=_ sdp_size.h264 > sdp_size.h264.probe
/usr/bin/python3 - <<'PY'
import gi
gi.require_version('Gst', '1.0')
from gi.repository import Gst
Gst.init(None)
p = Gst.parse_launch('videotestsrc num-buffers=3 ! video/x-raw,width=320,height=180 ! x264enc ! '
                     'rtph264pay config-interval=-1 name=pay ! fakesink')
p.set_state(Gst.State.PLAYING)
p.get_bus().timed_pop_filtered(10 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
s = p.get_by_name('pay').get_static_pad('src').get_current_caps().get_structure(0)
p.set_state(Gst.State.NULL)
pt = s.get_value('payload')
with open('gst_h264.sdp', 'w') as f:
    f.write('v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=gst\r\nt=0 0\r\n')
    f.write('m=video 5000 RTP/AVP %d\r\n' % pt)
    f.write('a=rtpmap:%d %s/%d\r\n' % (pt, s.get_value('encoding-name'), s.get_value('clock-rate')))
    f.write('a=fmtp:%d packetization-mode=1;sprop-parameter-sets=%s\r\n' % (pt, s.get_value('sprop-parameter-sets')))
PY
